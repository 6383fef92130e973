/*
 * Fills the one record the screens are painted from and answers small questions about it, such as
 * whether a toast still holds or a notice covers the window. Lists of rights, consent points and
 * people with access are filled in order: an opening call sets the count to zero, then row calls
 * append until the table is full and drop the rest without a report. The popup menu is opened by
 * an anchor id, gets its rows one by one, and its scrolling relies on the row counts left by the
 * last paint. A missing text clears the field in some methods and keeps the old value in others,
 * so check which before changing a caller.
 */
#include "okno/stav/stav.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace okno {

namespace {
// Virtual-key codes the default shortcuts use.
constexpr std::int32_t VkK = 'K', VkW = 'W', VkF11 = 0x7A;
}  // namespace

// A slot is known by its position, so the order here must stay in step with whoever asks for a
// slot by number. Fields not named stay 0; the slots with druh 1 or 2 therefore carry no key of
// their own.
std::array<ZkratkaSlot, 5> StavKresleni::vychoziZkratky() {
  return {{
      {.ctrl = 1, .klavesa = VkK},         // quick search
      {.ctrl = 1, .druh = 1},              // tab by number
      {.ctrl = 1, .klavesa = VkW},         // close the active tab
      {.ctrl = 1, .shift = 1, .druh = 2},  // neighbour tab
      {.klavesa = VkF11},                  // full screen
  }};
}

bool StavKresleni::kresleniPripojOkno(std::uintptr_t noveOkno) {
  // The clock pointer lives in the record itself, so it is read out before the record is
  // destroyed.
  zaklad::Hodiny& h = *hodiny_;
  // Built in place: the record is several megabytes and never on the stack.
  std::destroy_at(this);
  // Everything returns to its default, okno included, which is why the handle is stored only after
  // this. The record keeps its address, but views into its old texts are no longer valid.
  std::construct_at(this, h);
  okno = noveOkno;
  return true;
}

// A number outside 0 to 3 keeps the current section, yet an open menu is closed either way.
void StavKresleni::kresleniSekce(int n) {
  if (n >= 0 && n <= 3) sekce = n;
  kresleniZavriNabidku();
}

// Asking for the menu that is already open closes it, so the same click serves both ways. Another
// id replaces the anchor at once, without a close in between.
void StavKresleni::kresleniOtevriNabidku(int id) {
  if (kotvaNabidky == id) {
    kresleniZavriNabidku();
    return;
  }
  kotvaNabidky = id;
  pocetPolozekNabidky = 0;
  nabidkaNahoru = false;
  // Until a paint writes how many rows fit, the zero here makes both scrolling methods below
  // refuse.
  prvniRadekNabidky = viditelnychRadkuNabidky = 0;
}

void StavKresleni::kresleniZavriNabidku() {
  kotvaNabidky = 0;
  obdelnikKotvy = {};
  pocetPolozekNabidky = 0;
  prvniRadekNabidky = viditelnychRadkuNabidky = 0;
}

namespace {
// Keeps the band inside the rows: with 50 rows and 12 visible the first one is at most 38. The
// inner max matters when all rows fit, since std::clamp needs an upper bound no lower than the
// lower one.
int prvniVPasu(int prvni, int radku, int viditelnych) { return std::clamp(prvni, 0, std::max(0, radku - viditelnych)); }
}  // namespace

// With 50 rows, 12 visible and the band at 36, a step of 5 gives 41, cut to 38, and returns true;
// the next step down returns false. A menu that fits whole does not move.
bool StavKresleni::kresleniPosunNabidky(int radku) {
  const int n = std::clamp(pocetPolozekNabidky, 0, MaxRadkuNabidky);
  if (kotvaNabidky == 0 || viditelnychRadkuNabidky <= 0 || viditelnychRadkuNabidky >= n) return false;
  // The stored position may date from a paint with other row counts, so it is brought into range
  // first. A mere correction of it does not count as movement.
  const int bylo = prvniVPasu(prvniRadekNabidky, n, viditelnychRadkuNabidky);
  prvniRadekNabidky = prvniVPasu(bylo + radku, n, viditelnychRadkuNabidky);
  return prvniRadekNabidky != bylo;
}

// Moves the band by the least that shows the row. With 10 visible and the band at 5, row 20 gives
// 11 (rows 11 to 20), row 3 gives 3, and row 8 leaves it alone.
bool StavKresleni::kresleniOdhalPolozkuNabidky(int id) {
  const int n = std::clamp(pocetPolozekNabidky, 0, MaxRadkuNabidky);
  int i = 0;
  while (i < n && polozkyNabidky[i].id != id) ++i;
  // i equal to n means the id was not found. Past this check i is below n, so the new first row
  // needs no further clamping.
  if (kotvaNabidky == 0 || id <= 0 || i >= n || viditelnychRadkuNabidky <= 0 || viditelnychRadkuNabidky >= n)
    return false;
  const int bylo = prvniVPasu(prvniRadekNabidky, n, viditelnychRadkuNabidky);
  int prvni = bylo;
  if (i < prvni) prvni = i;
  if (i >= prvni + viditelnychRadkuNabidky) prvni = i - viditelnychRadkuNabidky + 1;
  prvniRadekNabidky = prvni;
  return prvni != bylo;
}

bool StavKresleni::kresleniPridejPolozkuNabidky(std::string_view text, std::string_view napoveda, std::int32_t id,
                                                bool zaskrtnuto, bool zakazano, std::string_view duvod) {
  if (pocetPolozekNabidky < 0 || pocetPolozekNabidky >= MaxRadkuNabidky) return false;
  // Slots are reused from one menu to the next, so each field must be set below, or a row would
  // show what an earlier menu left there.
  PolozkaNabidky& p = polozkyNabidky[pocetPolozekNabidky++];
  p.text.nastav(text);
  p.napoveda.nastav(napoveda);
  p.id = id;
  p.zaskrtnuto = zaskrtnuto;
  p.zakazano = zakazano;
  p.duvod.nastav(duvod);
  return true;
}

// Skips anything that is not a digit and returns how many digits were written, which is fewer than
// the code has when cil is short. "123456" becomes "12 34 56" and needs 9 chars with the
// terminator; with 8 the result is "12 34 5" and 5. A cil that is not empty is terminated on every
// path.
int StavKresleni::kresleniKodProSchranku(std::span<char> cil) const {
  if (cil.empty()) return 0;
  cil[0] = '\0';
  if (kod.prazdny() || cil.size() <= 2) return 0;
  std::size_t n = 0;
  int cislic = 0;
  for (char c : kod.pohled()) {
    if (c < '0' || c > '9') continue;
    // The blank goes before the third, fifth and later odd digits, not after a pair, so the text
    // never ends with one.
    const bool mezera = cislic > 0 && cislic % 2 == 0;
    // Blank and digit are weighed together and one char is left for the terminator. With 7 chars
    // "12 34" stops here, as a blank and a digit would fill the last place.
    if (n + (mezera ? 1 : 0) + 1 >= cil.size()) break;
    if (mezera) cil[n++] = ' ';
    cil[n++] = c;
    ++cislic;
  }
  cil[n] = '\0';
  return cislic;
}

// A missing text leaves the warning flag alone too, so text and colour stay a pair; an empty text
// is stored.
void StavKresleni::kresleniStav(MoznyText t, bool varovani) {
  if (!t) return;
  stavText.nastav(*t);
  stavVarovani = varovani;
}

void StavKresleni::kresleniPridejUpozorneni(std::string_view t) {
  if (t.empty()) return;
  const std::string_view jsou = upozorneni.pohled();
  // Whole lines are compared, so "Chyba" is still added beside "Chyba 2". For "A\nB" the line
  // starts are 0 and 2; the last search finds no line feed, min turns that into the end, and od =
  // 4 stops the loop.
  for (std::size_t od = 0; od <= jsou.size();) {
    const std::size_t lf = std::min(jsou.find('\n', od), jsou.size());
    if (jsou.substr(od, lf - od) == t) return;
    od = lf + 1;
  }
  // The joined text is a string of its own, so the view jsou is not read while upozorneni is being
  // rewritten.
  upozorneni.nastav(jsou.empty() ? std::string(t) : std::string(jsou) + "\n" + std::string(t));
}

// Without a title the sentence is dropped as well, even when one was given.
void StavKresleni::kresleniSouhrn(MoznyText titulek, MoznyText veta) {
  if (!titulek || titulek->empty()) {
    souhrnTitulek.vyprazdni();
    souhrnVeta.vyprazdni();
    return;
  }
  souhrnTitulek.nastav(*titulek);
  souhrnVeta.nastav(veta.value_or(""));
}

// The flag is cleared even when t is missing, so kresleniNavratPoVypadku has to be called after
// this, not before.
void StavKresleni::kresleniZadost(MoznyText t) {
  zadost.nastavNeboNech(t);
  navratPoVypadku = false;
}

void StavKresleni::kresleniPodrobnostiZadosti(MoznyText technik, MoznyText puvod) {
  zadostTechnik.nastav(technik.value_or(""));
  zadostPuvod.nastav(puvod.value_or(""));
}

void StavKresleni::kresleniOtazkaPozvani(MoznyText a, MoznyText b, MoznyText c) {
  pozvaniA.nastav(a.value_or(""));
  pozvaniB.nastav(b.value_or(""));
  pozvaniC.nastav(c.value_or(""));
}

namespace {
bool maText(MoznyText t) { return t && !t->empty(); }
}  // namespace

// A new list starts at its top.
void StavKresleni::kresleniPristupZacni() { pocetPrav = 0, posunPristupu = 0; }

// A row without a key or a name takes no slot, so later rows move up and indexes given to
// kresleniPrepniPravo count accepted rows.
void StavKresleni::kresleniPristupPravo(MoznyText klic, MoznyText nazev, MoznyText popis, bool zapnuto, bool platne) {
  if (pocetPrav >= MaxPrav || !maText(klic) || !maText(nazev)) return;
  RadekPrava& p = prava[pocetPrav++];
  p.klic.nastav(*klic);
  p.nazev.nastav(*nazev);
  p.popis.nastav(popis.value_or(""));
  p.zapnuto = zapnuto;
  p.platne = platne;
}

void StavKresleni::kresleniPristupHlaska(MoznyText t, bool zaneprazdneno) {
  hlaskaPristupu.nastavNeboNech(t);
  pristupZaneprazdnen = zaneprazdneno;
}

// A row with platne false cannot be switched. A successful switch also clears the message, which
// spoke of the choice before it.
bool StavKresleni::kresleniPrepniPravo(int i) {
  if (i < 0 || i >= pocetPrav || !prava[i].platne) return false;
  prava[i].zapnuto = !prava[i].zapnuto;
  hlaskaPristupu.vyprazdni();
  return true;
}

// Looks at zapnuto alone: a row delivered switched on counts as on even when its platne is false.
bool StavKresleni::kresleniJePravo(int i) const { return i >= 0 && i < pocetPrav && prava[i].zapnuto; }

void StavKresleni::kresleniNastaveniZakaznika(bool spustit, bool nainstalovano, MoznyText souhrn) {
  zakaznikSpustitPoPrihlaseni = spustit;
  zakaznikNainstalovano = nainstalovano;
  souhrnPristupu.nastav(souhrn.value_or(""));
}

void StavKresleni::kresleniNavicZacni(MoznyText titulek) {
  navicTitulek.nastav(titulek.value_or(""));
  pocetPravNavic = 0;
  posunNavic = 0;
}

void StavKresleni::kresleniNavicRadek(MoznyText nazev, MoznyText popis, bool platne) {
  if (pocetPravNavic >= MaxPravNavic || !maText(nazev)) return;
  RadekPravaNavic& p = pravaNavic[pocetPravNavic++];
  p.nazev.nastav(*nazev);
  p.popis.nastav(popis.value_or(""));
  p.platne = platne;
}

// Also empties the points, so it must come before the kresleniBodSouhlasu calls; called after them
// it would discard them.
void StavKresleni::kresleniZneniSouhlasu(MoznyText titulek, MoznyText text, MoznyText ano, MoznyText ne) {
  souhlasTitulek.nastav(titulek.value_or(""));
  souhlasText.nastav(text.value_or(""));
  souhlasAno.nastav(ano.value_or(""));
  souhlasNe.nastav(ne.value_or(""));
  pocetBoduSouhlasu = 0;
}

void StavKresleni::kresleniBodSouhlasu(MoznyText t) {
  if (pocetBoduSouhlasu >= MaxBoduSouhlasu || !maText(t)) return;
  bodySouhlasu[pocetBoduSouhlasu++].nastav(*t);
}

void StavKresleni::kresleniKdoMaPristupZacni(MoznyText titulek, MoznyText text) {
  kdoMaPristupTitulek.nastav(titulek.value_or(""));
  kdoMaPristupText.nastav(text.value_or(""));
  pocetKdoMaPristup = 0;
  posunKdoMaPristup = 0;
}

void StavKresleni::kresleniKdoMaPristupRadek(MoznyText jmeno, MoznyText naposledy, bool odebran, std::int32_t maska) {
  if (pocetKdoMaPristup >= MaxKdoMaPristup || !maText(jmeno)) return;
  KdoMaPristup& r = kdoMaPristup[pocetKdoMaPristup++];
  r.jmeno.nastav(*jmeno);
  r.naposledy.nastav(naposledy.value_or(""));
  r.odebran = odebran;
  r.maska = maska;
}

void StavKresleni::kresleniPrehled(int dnes, int vcera, MoznyText cas, int dostupnych, int celkem) {
  relaciDnes = dnes;
  relaciVcera = vcera;
  prehledCas.nastavNeboNech(cas);
  strojuDostupnych = dostupnych;
  strojuCelkem = celkem;
}

void StavKresleni::kresleniFazeInstalace(int faze) {
  fazeInstalace = faze;
  // Phases 0 and 1 start with no steps; 2 and 3 keep those gathered while running.
  if (faze < 2) pocetKrokuInstalace = 0;
}

// The current step is replaced in any phase, but the list grows only in phase 1. A ninth step
// changes krokInstalace and leaves the list of 8 as it is.
void StavKresleni::kresleniKrokInstalace(MoznyText t) {
  krokInstalace.nastav(t.value_or(""));
  if (fazeInstalace == 1 && maText(t) && pocetKrokuInstalace < MaxKrokuInstalace)
    krokyInstalace[pocetKrokuInstalace++].nastav(*t);
}

void StavKresleni::kresleniNezdarInstalace(MoznyText titulek, MoznyText text, MoznyText rada, MoznyText detail,
                                           bool prvni, bool druhy) {
  nezdarTitulek.nastav(titulek.value_or(""));
  nezdarText.nastav(text.value_or(""));
  nezdarRada.nastav(rada.value_or(""));
  nezdarDetail.nastav(detail.value_or(""));
  nezdarPrvni = prvni;
  nezdarDruhy = druhy;
}

void StavKresleni::kresleniVolbaInstalace(int id, bool hodnota) {
  // Ids 113 to 115 map to indexes 0 to 2, so 114 sets volbyInstalace[1]; other ids are ignored.
  // kresleniJeVolbaInstalace must keep the same range.
  if (id >= 113 && id <= 115) volbyInstalace[id - 113] = hodnota;
}

bool StavKresleni::kresleniJeVolbaInstalace(int id) const { return id >= 113 && id <= 115 && volbyInstalace[id - 113]; }

void StavKresleni::kresleniToast(MoznyText t) {
  if (!t) return;
  toast.nastav(*t);
  // A new toast restarts the full three seconds, even while the previous one is still up.
  toastDo = hodiny_->ted() + DelkaToastu;
}

void StavKresleni::kresleniSkryjToast() {
  toast.vyprazdni();
  toastDo = {};
}

// Expiry is judged at the moment of asking; the text stays stored after its time. At exactly
// toastDo the toast is already over.
bool StavKresleni::kresleniToastPlati() const { return !toast.prazdny() && hodiny_->ted() < toastDo; }

void StavKresleni::kresleniUcet(MoznyText u, MoznyText o) {
  uzivatel.nastav(u.value_or(""));
  organizace.nastav(o.value_or(""));
}

namespace {
// Gives the position of the page size among 10, 20, 50 and 100; an unknown size falls to 0, the
// choice for 10.
int volbaStranky(int n) {
  switch (n) {
    case 20: return 1;
    case 50: return 2;
    case 100: return 3;
    default: return 0;
  }
}
}  // namespace

void StavKresleni::kresleniNastavPredvolby(bool spustit, bool pozadi, bool zvuk, int kval, bool vzh, int slozka,
                                           bool skupiny, bool dlazd, int strojuNaStr, int relaciNaStr, int rezim,
                                           bool ptat) {
  spustitPoPrihlaseni = spustit;
  naPozadi = pozadi;
  zvukNaZadost = zvuk;
  // Quality goes to the nearest limit (7 becomes 2), while an unknown folder or transfer mode
  // below falls back to 0.
  kvalita = std::clamp(kval, 0, 2);
  vzhled = vzh;
  vychoziSlozka = slozka >= 0 && slozka <= 4 ? slozka : 0;
  seznamSkupin = skupiny;
  dlazdice = dlazd;
  rezimPrenosu = rezim >= 0 && rezim <= 2 ? rezim : 0;
  ptatSePredPrepsanim = ptat;
  volbaStrankyStroju = volbaStranky(strojuNaStr);
  volbaStrankyRelaci = volbaStranky(relaciNaStr);
  kresleniStrojeNaStrance(strojuNaStr);
  kresleniRelaceNaStrance(relaciNaStr);
}

void StavKresleni::kresleniAutoAktualizace(bool znama, bool zapnuta) {
  aktualizaceZnama = znama;
  aktualizaceZapnuta = zapnuta;
}

namespace {
// The administrator's wording wins over any rozsah; an unknown rozsah leaves the line empty
// instead of showing the raw key.
void nastavVolbu(VolbaOrganizace& v, bool zapnuto, bool odSpravce, std::string_view rozsah) {
  v.zapnuto = zapnuto;
  v.odSpravce = odSpravce;
  if (odSpravce) v.rozsah.nastav("Nastavuje správce organizace");
  else if (rozsah == "vychozi") v.rozsah.nastav("Výchozí pro nové stroje");
  else if (rozsah == "vynuceno") v.rozsah.nastav("Vynuceno na všech strojích");
  else v.rozsah.vyprazdni();
}
}  // namespace

void StavKresleni::kresleniSouboryVsude(bool z, bool s, std::string_view r) { nastavVolbu(souboryVsude, z, s, r); }
void StavKresleni::kresleniNahravaniVsude(bool z, bool s, std::string_view r) { nastavVolbu(nahravaniVsude, z, s, r); }

void StavKresleni::kresleniPodsekceNastaveni(int n) {
  if (n >= 0 && n <= 5) podsekceNastaveni = n;
}

// Unlike the settings subsection above, a value out of range is stored as 0 rather than ignored;
// the return value is what was stored.
int StavKresleni::kresleniStavPortalu(int n) {
  stavPortalu = n >= 0 && n <= 2 ? n : 0;
  return stavPortalu;
}

void StavKresleni::kresleniBezSite(MoznyText titulek, MoznyText vysvetleni, MoznyText rada, MoznyText dopad,
                                   MoznyText stari) {
  vypadekTitulek.nastav(titulek.value_or(""));
  vypadekVysvetleni.nastav(vysvetleni.value_or(""));
  vypadekRada.nastav(rada.value_or(""));
  vypadekDopad.nastav(dopad.value_or(""));
  vypadekStari.nastav(stari.value_or(""));
  bezSite = true;
}

bool StavKresleni::kresleniUkazVypadek() const {
  // The member shares its name with the namespace. Before :: the compiler does not consider data
  // members, so obrazovka::Zadost still means the constant.
  const int o = obrazovka;
  return bezSite && o != obrazovka::Zadost && o != obrazovka::PrihlaseniEmailem && o != obrazovka::Instalace &&
         o != obrazovka::DotazNahravani && aktivniZalozka < 0;
}

void StavKresleni::kresleniPosledniStroje(const std::int32_t* idy, int n) {
  // idy must hold at least n ids, or 12 when n is larger. A null list or a negative n gives a
  // count of 0; old ids stay in the array, so readers must go by the count.
  pocetPoslednich = idy == nullptr ? 0 : std::clamp(n, 0, MaxPosledni);
  // For a null list the array stands in as its own source, so copy_n gets a valid pointer and
  // copies nothing.
  std::copy_n(idy == nullptr ? posledniStroje.data() : idy, pocetPoslednich, posledniStroje.data());
}

void StavKresleni::kresleniMonitory(int pocet, int aktualni) {
  pocetMonitoru = std::clamp(pocet, 0, MaxMonitoru);
  monitor = aktualni;
}

void StavKresleni::kresleniCekaniRelace(MoznyText t, int hodnota) {
  cekaniText.nastavNeboNech(t);
  cekaniHodnota = hodnota;
}

void StavKresleni::kresleniNahravani(int stav, MoznyText t) {
  nahravaniStav = stav;
  nahravaniText.nastav(t.value_or(""));
}

void StavKresleni::kresleniDotazNahravani(MoznyText jmeno, bool vzdy) {
  dotazTechnik.nastav(jmeno.value_or(""));
  dotazVzdyNabizet = vzdy;
}

void StavKresleni::kresleniNacitani(MoznyText titulek, MoznyText text) {
  nacitaniTitulek.nastavNeboNech(titulek);
  nacitaniText.nastavNeboNech(text);
}

void StavKresleni::kresleniVytrzenaRelace(MoznyText titulek, bool sledovani, bool ukoncit, bool odejit,
                                          std::int64_t odKdy) {
  vytrzenyTitulek.nastav(titulek.value_or(""));
  vytrzeneSledovani = sledovani;
  vytrzeneMuzeUkoncit = ukoncit;
  vytrzeneMuzeOdejit = odejit;
  vytrzeneOdKdy = odKdy;
}

bool StavKresleni::kresleniJeZalozkaSouboru() const {
  // While the detached window is being painted the answer concerns its own active tab, not the
  // main window's.
  if (kreslimVytrzene) return kresleniJeVytrzenaSoubory();
  return kresleniJeZalozkaSouboruI(aktivniZalozka);
}

bool StavKresleni::kresleniUkazujeHledani() const {
  // An index past the last tab counts as no tab in front, so a stale aktivniZalozka does not hide
  // the search field.
  return obrazovka == obrazovka::Technik && (aktivniZalozka < 0 || aktivniZalozka >= pocetZalozek);
}

bool StavKresleni::kresleniMuzeVlozitKod() const {
  // Stricter than the search field above: it also needs the home section, no open machine detail
  // and an active tab of exactly −1.
  return obrazovka == obrazovka::Technik && sekce == 0 && vybranyStroj == 0 && aktivniZalozka == -1;
}

}  // namespace okno
