/*
 * Converts the portal's JSON to records and back, and holds the small decisions those records make
 * about themselves. The request core decodes an answer by calling the `dekoduj` of the wanted
 * type, and nested records are read by their own overloads in turn. The writers use the same key
 * names, so a key renamed on one side must be renamed on the other. Build records and update
 * offers share the two helpers at the top, which compare build times and describe a build. The
 * methods on rights return new maps or lists and leave their records alone.
 */
#include "portal/zaznamy.hpp"

#include "portal/klient.hpp"
#include "verze/verze.hpp"
#include "zaklad/text.hpp"

namespace portal {

using zaklad::Json;
using zaklad::JsonCtenar;

namespace {

// Whether `a` is later than `b`; nothing when either is empty or does not parse.
std::optional<bool> pozdeji(std::string_view a, std::string_view b) {
  // Nothing means "cannot tell", which is kept apart from "not later" so that the caller decides
  // what to make of it.
  if (a.empty() || b.empty()) return std::nullopt;
  // The times are compared as instants, not as text: 15:04+02:00 and 13:04Z are equal.
  const auto x = zaklad::ctiRfc3339(a), y = zaklad::ctiRfc3339(b);
  if (!x || !y) return std::nullopt;
  return *x > *y;
}

// "verze · otisk · time": the shared start of both build descriptions; `surovy` keeps an unparsable time.
// The portal's fields are escaped: the description goes into log lines.
std::string popisSestaveni(const std::string& verze, const std::string& otisk, const std::string& postaveno,
                           bool surovy) {
  // The version is the one part without a condition; both callers have already dealt with an empty
  // one.
  std::string r = zaklad::bezRidicich(verze);
  // The separator is added together with its part, so a missing fingerprint leaves no doubled dot.
  if (!otisk.empty()) r += " · " + zaklad::bezRidicich(otisk);
  // With "1.4.2", "1a2b" and the time "pozdě", the result is "1.4.2 · 1a2b · pozdě" when `surovy`
  // is set and "1.4.2 · 1a2b" when it is not.
  if (auto kdy = zaklad::ctiRfc3339(postaveno)) r += " · " + verze::DatumACas(*kdy);
  else if (surovy && !postaveno.empty()) r += " · " + zaklad::bezRidicich(postaveno);
  return r;
}

}  // namespace

// When either time is missing or unreadable the answer is false, so an unknown build is not
// presented as newer.
bool Sestaveni::Novejsi(std::string_view postavenoBeziciho) const {
  return pozdeji(Postaveno, postavenoBeziciho).value_or(false);
}

// The version decides alone: without it the build is unknown, even if a fingerprint or time is
// filled in.
std::string Sestaveni::Popis() const {
  if (Verze.empty()) return "neznámé";
  return popisSestaveni(Verze, Otisk, Postaveno, false);
}

// Lets callers ask without checking the optional first; no build is not newer.
bool Novejsi(const std::optional<Sestaveni>& s, std::string_view postavenoBeziciho) {
  return s && s->Novejsi(postavenoBeziciho);
}

// A missing build and one without a version read the same.
std::string Popis(const std::optional<Sestaveni>& s) { return s ? s->Popis() : "neznámé"; }

// Follows the same rule as for a build: strictly later, and false when in doubt.
bool Nabidka::Novejsi(std::string_view postavenoBeziciho) const {
  return pozdeji(Postaveno, postavenoBeziciho).value_or(false);
}

// An offer without a version means there is none, hence a different word than for an unknown
// build. Unlike there, an unreadable time is shown as it came.
std::string Nabidka::Popis() const {
  if (Verze.empty()) return "žádná";
  return popisSestaveni(Verze, Otisk, Postaveno, true);
}

// Looks in three places in order: the entry in `Volby`, then the two plain booleans, then a
// default. A name found in none of them gives the same default as an account without an
// organization.
VolbaOrganizace Ucet::Volba(std::string_view nazev) const {
  if (!Organizace) return {};
  // An entry wins over the boolean of the same name, because it carries its own mode and its own
  // right to change.
  if (auto it = Organizace->Volby.find(std::string(nazev)); it != Organizace->Volby.end()) return it->second;
  // The boolean has no mode of its own, so a fixed one is supplied, and being an administrator
  // decides whether it may be changed.
  if (nazev == "soubory_vsude") return {Organizace->SouboryVsude, "vynuceno", Admin};
  if (nazev == "nahravani_vsude") return {Organizace->NahravaniVsude, "vychozi", Admin};
  return {};
}

zaklad::Trvani Parovani::PlatnostZadosti() const {
  // The system clock's resolution depends on the platform, so the time is cast to the nanoseconds
  // used by the overload below.
  return PlatnostZadosti(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

// Takes the current time as an argument, so the result can be checked against a fixed moment.
zaklad::Trvani Parovani::PlatnostZadosti(zaklad::Cas ted) const {
  const auto konec = zaklad::ctiRfc3339(Vyprsi);
  // Zero stands for an unknown expiry.
  if (Vyprsi.empty() || !konec) return zaklad::Trvani::zero();
  // Negative once the request has expired: an expiry of 12:59 seen at 13:00 gives minus one
  // minute. Callers must not take the result for a length of at least zero.
  return *konec - ted;
}

// Gives the current rights with one more switched on. The return type is qualified because the
// member `Prava` hides the type of the same name.
portal::Prava Pristup::SPravem(std::string_view klic) const {
  portal::Prava r;
  // If a key appears twice in the list, the later entry wins.
  for (const auto& p : Prava) r[p.Klic] = p.Zapnuto;
  // Has to follow the loop, which could otherwise switch the right off again. A key the list does
  // not contain is added.
  r[std::string(klic)] = true;
  return r;
}

// Lists the rights the request wants beyond those granted here. With {a: true, b: false} here and
// a request for a, b and c, the result is b and c.
std::vector<std::string> Volba::Navic(const Volba& zadost) const {
  std::vector<std::string> r;
  for (const auto& [klic, ano] : zadost.Prava) {
    // A right the request names but leaves off asks for nothing.
    if (!ano) continue;
    auto it = Prava.find(klic);
    // A right that is absent and one that is switched off both count as not granted.
    if (it == Prava.end() || !it->second) r.push_back(klic);
  }
  return r;  // in the map's (ascending byte) order
}

// Leaves on only what both sides have on, yet keeps the keys of both. With a and b on here and a
// and c on in the request, a is true while b and c are false.
portal::Prava Volba::Prunik(const Volba& zadost) const {
  portal::Prava r;
  // Rights the request does not mention would otherwise be absent from the result instead of off.
  for (const auto& [klic, ano] : Prava) r[klic] = false;
  for (const auto& [klic, ano] : zadost.Prava) {
    auto it = Prava.find(klic);
    // The check against end() must come before the iterator is read.
    r[klic] = ano && it != Prava.end() && it->second;
  }
  return r;
}

std::string Pozvani::FirmaProSouhlas() const { return std::string(zaklad::orizniMezery(Firma)); }

// Decoders.

void dekoduj(JsonCtenar& r, TurnNabidka& z) {
  // Each `pole` call returns the reader, so the keys can be chained.
  r.pole("url", z.Url).pole("uzivatel", z.Uzivatel).pole("heslo", z.Heslo);
}

void dekoduj(JsonCtenar& r, Sestaveni& z) {
  r.pole("verze", z.Verze).pole("otisk", z.Otisk).pole("postaveno", z.Postaveno).pole("soubor", z.Soubor);
  r.pole("soucet", z.Soucet).pole("nejstarsi", z.Nejstarsi);
}

void dekoduj(JsonCtenar& r, VolbaOrganizace& z) {
  r.pole("hodnota", z.Hodnota).pole("rezim", z.Rezim).pole("smi_menit", z.SmiMenit);
}

void dekoduj(JsonCtenar& r, OrganizaceUctu& z) {
  // The entries of "volby" are read by the decoder for `VolbaOrganizace` above.
  r.pole("soubory_vsude", z.SouboryVsude).pole("nahravani_vsude", z.NahravaniVsude).pole("volby", z.Volby);
}

void dekoduj(JsonCtenar& r, Kanal& z) {
  r.pole("sluzba", z.Sluzba).pole("kdo", z.Kdo).pole("token", z.Token).pole("poradi", z.Poradi);
  r.pole("platnost", z.Platnost);
}

void dekoduj(JsonCtenar& r, Ucet& z) {
  r.pole("jmeno", z.Jmeno).pole("email", z.Email).pole("admin", z.Admin).pole("sestaveni", z.Sestaveni);
  r.pole("aktualizovat_samo", z.AktualizovatSamo).pole("kanal", z.Kanal).pole("organizace", z.Organizace);
  r.pole("firma", z.Firma).pole("smi_pozvat", z.SmiPozvat);
}

void dekoduj(JsonCtenar& r, RelaceStroje& z) {
  r.pole("technik", z.Technik).pole("moje", z.Moje).pole("od", z.Od).pole("smim_ukoncit", z.SmimUkoncit);
}

void dekoduj(JsonCtenar& r, Stroj& z) {
  // The portal sends this id as a number or as a string, "12" as well as 12, so it goes through
  // `poleCislo`.
  poleCislo(r, "id", z.Id);
  r.pole("nazev", z.Nazev).pole("uid", z.Uid).pole("platforma", z.Platforma).pole("system", z.System);
  r.pole("pocitac", z.Pocitac).pole("zakaznik", z.Zakaznik).pole("dostupny", z.Dostupny);
  r.pole("typ_zarizeni", z.TypZarizeni).pole("typ_nazev", z.TypNazev).pole("naposledy", z.Naposledy);
  r.pole("technici", z.Technici).pole("verze", z.Verze).pole("verze_otisk", z.VerzeOtisk);
  r.pole("zastaraly", z.Zastaraly).pole("stav_verze", z.StavVerze).pole("poznamka", z.Poznamka);
  r.pole("automaticky_nahravat", z.AutomatickyNahravat).pole("smi_nahravat", z.SmiNahravat);
  r.pole("disk_volne", z.DiskVolne).pole("disk_celkem", z.DiskCelkem).pole("nabehl", z.Nabehl);
  // An absent "prihlasen" and an empty one mean different things, so the key must not be replaced
  // by an empty text.
  r.pole("prihlasen", z.Prihlasen).pole("aktualizuje_se", z.AktualizujeSe);
  r.pole("aktualizace_duvod", z.AktualizaceDuvod).pole("proc_ne", z.ProcNe).pole("probudim", z.Probudim);
  r.pole("uspava", z.UspavaSe).pole("sifrovany", z.SifrovanyDisk).pole("stav", z.Stav);
  r.pole("relace", z.Relace).pole("relace_dalsi", z.RelaceDalsi).pole("pripojit_se", z.PripojitSe);
}

void dekoduj(JsonCtenar& r, MinulaRelace& z) {
  r.pole("id", z.Id).pole("nazev", z.Nazev).pole("zakaznik", z.Zakaznik).pole("stav", z.Stav);
  r.pole("duvod", z.Duvod).pole("stroj_id", z.StrojId).pole("kod", z.Kod).pole("kdy", z.Kdy);
  r.pole("trvani", z.Trvani).pole("druh", z.Druh).pole("duvod_kod", z.DuvodKod).pole("ukoncil", z.Ukoncil);
  r.pole("technik", z.Technik).pole("cizi", z.Cizi);
}

void dekoduj(JsonCtenar& r, StrankaRelaci& z) {
  r.pole("relace", z.Relace).pole("celkem", z.Celkem).pole("zakaznici", z.Zakaznici).pole("technici", z.Technici);
}

void dekoduj(JsonCtenar& r, Prehled& z) {
  r.pole("relaci_dnes", z.RelaciDnes).pole("relaci_vcera", z.RelaciVcera).pole("vteriny_dnes", z.VterinyDnes);
  r.pole("bezicich", z.Bezicich).pole("posledni", z.Posledni).pole("posledni_stroje", z.PosledniStroje);
}

void dekoduj(JsonCtenar& r, Pozvanka& z) {
  r.pole("kod", z.Kod).pole("odkaz", z.Odkaz).pole("vyprsi", z.Vyprsi).pole("skupina", z.Skupina);
}

void dekoduj(JsonCtenar& r, Parovani& z) {
  r.pole("kod", z.Kod).pole("tajemstvi", z.Tajemstvi).pole("odkaz", z.Odkaz).pole("vyprsi", z.Vyprsi);
}

void dekoduj(JsonCtenar& r, Relace& z) {
  poleCislo(r, "id", z.Id);
  // The key "relace" holds a name here, while in other records it holds a session or a list of
  // them.
  r.pole("relace", z.NazevRelace).pole("sluzba", z.Sluzba).pole("klic", z.Klic).pole("turn", z.Turn);
  r.pole("prekazky", z.Prekazky).pole("cekame", z.Cekame).pole("zadost", z.Zadost).pole("sledovani", z.Sledovani);
}

void dekoduj(JsonCtenar& r, PrenosSouboru& z) {
  r.pole("smer", z.Smer).pole("jmeno", z.Jmeno).pole("velikost", z.Velikost).pole("vysledek", z.Vysledek);
  r.pole("hlaska", z.Hlaska);
}

void dekoduj(JsonCtenar& r, Nabidka& z) {
  // Starts with the same build keys as `Sestaveni`, then adds the settings that come along with an
  // offer.
  r.pole("verze", z.Verze).pole("otisk", z.Otisk).pole("postaveno", z.Postaveno).pole("soubor", z.Soubor);
  r.pole("soucet", z.Soucet).pole("vyzadano", z.Vyzadano).pole("automaticky", z.Automaticky);
  r.pole("viditelna", z.Viditelna).pole("soubory", z.Soubory).pole("turn", z.Turn);
}

void dekoduj(JsonCtenar& r, Pravo& z) {
  r.pole("klic", z.Klic).pole("nazev", z.Nazev).pole("popis", z.Popis).pole("zapnuto", z.Zapnuto);
  r.pole("uplatnuje_se", z.Uplatnuje);
}

void dekoduj(JsonCtenar& r, Pristup& z) { r.pole("prava", z.Prava); }

void dekoduj(JsonCtenar& r, PristupTechnik& z) {
  r.pole("jmeno", z.Jmeno).pole("naposledy", z.Naposledy).pole("id", z.Id).pole("odebrano", z.Odebrano);
  r.pole("prava", z.Prava).pole("vlastni_prava", z.VlastniPrava);
}

void dekoduj(JsonCtenar& r, KdoMaPristup& z) {
  r.pole("skupina", z.Skupina).pole("technici", z.Technici).pole("firma", z.Firma).pole("rezim", z.Rezim);
}

void dekoduj(JsonCtenar& r, PravaRelace& z) {
  r.pole("povoleno", z.Povoleno).pole("duvod", z.Duvod).pole("prava", z.Prava).pole("turn", z.Turn);
  r.pole("firma", z.Firma);
}

// "prava" is a map from key to yes or no here, whereas in `Pristup` it is a list of full records;
// the two shapes are not interchangeable.
void dekoduj(JsonCtenar& r, Volba& z) { r.pole("vyplnena", z.Vyplnena).pole("prava", z.Prava); }

void dekoduj(JsonCtenar& r, Pozvani& z) {
  r.pole("kdo", z.Kdo).pole("skupina", z.Skupina).pole("firma", z.Firma).pole("pristup_pro", z.PristupPro);
  r.pole("zadost", z.Zadost);
}

void dekoduj(JsonCtenar& r, Totoznost& z) { r.pole("uid", z.Uid).pole("nazev", z.Nazev).pole("klic", z.Klic); }

void dekoduj(JsonCtenar& r, NastaveniStroje& z) {
  r.pole("automaticky", z.Automaticky).pole("viditelna", z.Viditelna).pole("soubory", z.Soubory);
  // The relay's details are three flat keys here, not a nested "turn" object.
  r.pole("turn_url", z.TurnUrl).pole("turn_uzivatel", z.TurnUzivatel).pole("turn_heslo", z.TurnHeslo);
}

void dekoduj(JsonCtenar& r, UlozenyUcet& z) {
  r.pole("jmeno", z.Jmeno).pole("email", z.Email).pole("admin", z.Admin).pole("firma", z.Firma);
  r.pole("smi_pozvat", z.SmiPozvat);
}

void dekoduj(JsonCtenar& r, MistoVCekarne& z) { r.pole("sluzba", z.Sluzba).pole("kdo", z.Kdo).pole("token", z.Token); }

void dekoduj(JsonCtenar& r, Ohlaseni& z) {
  r.pole("kod", z.Kod).pole("tajemstvi", z.Tajemstvi).pole("vyprsi", z.Vyprsi).pole("turn", z.Turn);
  r.pole("cekarna", z.Cekarna);
}

void dekoduj(JsonCtenar& r, Udalost& z) { r.pole("poradi", z.Poradi).pole("druh", z.Druh); }

void dekoduj(JsonCtenar& r, NovyZaznam& z) {
  poleCislo(r, "id", z.Id);
  // "nahravej" has to stay distinguishable from a missing key: only an explicit false forbids
  // recording.
  r.pole("kus_bajtu", z.KusBajtu).pole("nahravej", z.Nahravej).pole("duvod", z.Duvod);
}

// Writers.

void to_json(Json& j, const TurnNabidka& z) { j = Json{{"url", z.Url}, {"uzivatel", z.Uzivatel}, {"heslo", z.Heslo}}; }

void to_json(Json& j, const Relace& z) {
  j = Json{{"id", z.Id}, {"relace", z.NazevRelace}, {"sluzba", z.Sluzba}, {"klic", z.Klic}};
  // The key is written even without a relay, then as null, since a default-made Json is null. The
  // explicit Json gives both branches one type.
  j["turn"] = z.Turn ? Json(*z.Turn) : Json();
  j["prekazky"] = z.Prekazky;
  j["cekame"] = z.Cekame;
  j["zadost"] = z.Zadost;
  j["sledovani"] = z.Sledovani;
}

// Leaves out what has nothing to say: a finished transfer of size 0 without a message is written
// as just "smer", "jmeno" and "vysledek".
void to_json(Json& j, const PrenosSouboru& z) {
  j = Json{{"smer", z.Smer}, {"jmeno", z.Jmeno}};
  if (z.Velikost != 0) j["velikost"] = z.Velikost;
  j["vysledek"] = z.Vysledek;
  if (!z.Hlaska.empty()) j["hlaska"] = z.Hlaska;
}

void to_json(Json& j, const Pravo& z) {
  j = Json{
      {"klic", z.Klic}, {"nazev", z.Nazev}, {"popis", z.Popis}, {"zapnuto", z.Zapnuto}, {"uplatnuje_se", z.Uplatnuje}};
}

// Writes the rights as an array, each element through the writer for `Pravo` above.
void to_json(Json& j, const Pristup& z) { j = Json{{"prava", z.Prava}}; }

void to_json(Json& j, const PristupTechnik& z) {
  j = Json{{"jmeno", z.Jmeno},       {"naposledy", z.Naposledy}, {"id", z.Id},
           {"odebrano", z.Odebrano}, {"prava", z.Prava},         {"vlastni_prava", z.VlastniPrava}};
}

void to_json(Json& j, const KdoMaPristup& z) {
  j = Json{{"skupina", z.Skupina}, {"technici", z.Technici}, {"firma", z.Firma}, {"rezim", z.Rezim}};
}

void to_json(Json& j, const PravaRelace& z) {
  j = Json{{"povoleno", z.Povoleno}, {"duvod", z.Duvod}, {"prava", z.Prava}};
  // As with a session, a missing relay is written as null and the key stays.
  j["turn"] = z.Turn ? Json(*z.Turn) : Json();
  j["firma"] = z.Firma;
}

void to_json(Json& j, const Volba& z) { j = Json{{"vyplnena", z.Vyplnena}, {"prava", z.Prava}}; }

void to_json(Json& j, const Pozvani& z) {
  j = Json{
      {"kdo", z.Kdo}, {"skupina", z.Skupina}, {"firma", z.Firma}, {"pristup_pro", z.PristupPro}, {"zadost", z.Zadost}};
}

void to_json(Json& j, const Totoznost& z) { j = Json{{"uid", z.Uid}, {"nazev", z.Nazev}, {"klic", z.Klic}}; }

// The three switches are written even when off, but empty relay fields are omitted.
void to_json(Json& j, const NastaveniStroje& z) {
  j = Json{{"automaticky", z.Automaticky}, {"viditelna", z.Viditelna}, {"soubory", z.Soubory}};
  if (!z.TurnUrl.empty()) j["turn_url"] = z.TurnUrl;
  if (!z.TurnUzivatel.empty()) j["turn_uzivatel"] = z.TurnUzivatel;
  if (!z.TurnHeslo.empty()) j["turn_heslo"] = z.TurnHeslo;
}

void to_json(Json& j, const UlozenyUcet& z) {
  j = Json{{"jmeno", z.Jmeno}, {"email", z.Email}, {"admin", z.Admin}, {"firma", z.Firma}};
  // Null records that the right to invite is not known, which false would turn into a refusal.
  j["smi_pozvat"] = z.SmiPozvat ? Json(*z.SmiPozvat) : Json();
}

}  // namespace portal
