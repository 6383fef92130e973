// The machine's calls under "/api/stroj/" and the published build and rights catalogue.
#include "portal/pozvanky.hpp"
#include "portal/vnitrni.hpp"
#include "portal/volani.hpp"
#include "zaklad/text.hpp"

namespace portal {

using vnitrni::dotaz;
using vnitrni::dotazNaKlic;
using zaklad::Json;
using zaklad::Vysledek;

namespace {

// "kontext: %w"
template <class T>
Vysledek<T> sPredponou(std::string_view predpona, Vysledek<T> r) {
  // Success passes through untouched. A failure is wrapped rather than rebuilt from text, so the
  // cause stays recognisable under the prefix: a 404 saying "neznámý stroj" reads "dotaz na verzi:
  // neznámý stroj" and still counts as final for JeKonecnaChyba.
  if (r) return r;
  return zaklad::selhani(zaklad::obalf(r.error(), "{}: {}", predpona, r.error().text()));
}

// The body of every machine call: the identity first.
Json stroj(std::string_view uid, std::string_view klic) { return Json{{"stroj", uid}, {"klic", klic}}; }

// Reduces a decoded Pristup to its list of rights. It takes the result by value so the list can be
// moved out, and hands an error on unworded, leaving the one prefix to the sPredponou around it.
Vysledek<std::vector<Pravo>> prava(Vysledek<Pristup> r) {
  if (!r) return zaklad::selhani(r.error());
  return std::move(r->Prava);
}

}  // namespace

// The one POST here without the uid and key: the machine has no identity yet and gets it in the
// answer. The invitation code stands in the body, so it is only tidied and not checked for
// validity as in KdoZve.
Vysledek<Totoznost> PridejStroj(std::string_view adresa, std::string_view kod) {
  const Json telo{{"kod", UklidKodPozvanky(kod)},
                  {"zarizeni", sys::JmenoPocitace()},
                  {"platforma", Platforma},
                  {"system", sys::Nazev()}};
  return dotaz<Totoznost>(jednorazovy(adresa), "POST", "/api/stroj/pozvanka", telo);
}

Vysledek<Pozvani> KdoZve(std::string_view adresa, std::string_view kod, std::stop_token stop) {
  // Tidying comes before both checks: " -AbCd1234- " becomes "abcd1234", while " -- " becomes
  // empty and gets the message about a missing code instead of an invalid one.
  const std::string cisty = UklidKodPozvanky(kod);
  if (cisty.empty()) return zaklad::selhani("pozvánka nemá kód");
  // Only a valid code (a-z, 0-9) goes into the address.
  if (!JePlatnyKodPozvanky(cisty))
    return zaklad::selhani(zaklad::chybaf("pozvánka má neplatný kód {}", zaklad::uvozovky(cisty)));
  auto r =
      dotaz<Pozvani>(jednorazovy(adresa, std::move(stop)), "GET", "/api/stroj/pozvanka/" + zaklad::escapujUsek(cisty));
  // Kod is set from the tidied input, whatever the answer held, so the caller can go on with the
  // same code that was asked about.
  if (r) r->Kod = cisty;
  return r;
}

// An empty otisk or postaveno is still sent, as an empty string. This differs from the optional
// fields of OhlasKonecRelace and OhlasStav, which are left out when empty.
Vysledek<Nabidka> OhlasVerzi(std::string_view adresa, std::string_view uid, std::string_view klic,
                             std::string_view verze, std::string_view otisk, std::string_view postaveno) {
  Json telo = stroj(uid, klic);
  telo["verze"] = verze;
  telo["otisk"] = otisk;
  telo["postaveno"] = postaveno;
  telo["pocitac"] = sys::JmenoPocitace();
  return sPredponou("dotaz na verzi", dotaz<Nabidka>(jednorazovy(adresa), "POST", "/api/stroj/verze", telo));
}

// The calls that return no data use zeptejSe directly, and their errors reach the caller without a
// context prefix.
Vysledek<void> ZahajujiAktualizaci(std::string_view adresa, std::string_view uid, std::string_view klic) {
  return jednorazovy(adresa).zeptejSe("POST", "/api/stroj/verze/zahajuji", stroj(uid, klic));
}

Vysledek<void> AktualizujiPoRelaci(std::string_view adresa, std::string_view uid, std::string_view klic) {
  return jednorazovy(adresa).zeptejSe("POST", "/api/stroj/verze/po-relaci", stroj(uid, klic));
}

Vysledek<void> PotvrdAktualizaci(std::string_view adresa, std::string_view uid, std::string_view klic,
                                 std::string_view verze, bool opakuji, std::string_view duvod) {
  Json telo = stroj(uid, klic);
  telo["verze"] = verze;
  telo["duvod"] = duvod;
  telo["opakuji"] = opakuji;
  return jednorazovy(adresa).zeptejSe("POST", "/api/stroj/verze/hotovo", telo);
}

// Published data, so no identity is sent. The platform is escaped as a single path segment:
// "windows" gives "/api/verze/windows".
Vysledek<Sestaveni> NactiSestaveni(std::string_view adresa, std::string_view platforma, std::stop_token stop) {
  return sPredponou("aktuální sestavení", dotaz<Sestaveni>(jednorazovy(adresa, std::move(stop)), "GET",
                                                           "/api/verze/" + zaklad::escapujUsek(platforma)));
}

// Decodes the same Pristup record as NactiPristup, but by a GET without identity: this is the
// general catalogue, not one machine's settings.
Vysledek<std::vector<Pravo>> NactiKatalogPristupu(std::string_view adresa, std::stop_token stop) {
  return sPredponou("katalog přístupu",
                    prava(dotaz<Pristup>(jednorazovy(adresa, std::move(stop)), "GET", "/api/pristup/katalog")));
}

Vysledek<std::vector<Pravo>> NactiPristup(std::string_view adresa, std::string_view uid, std::string_view klic) {
  return sPredponou("nastavení přístupu",
                    prava(dotaz<Pristup>(jednorazovy(adresa), "POST", "/api/stroj/nastaveni", stroj(uid, klic))));
}

Vysledek<std::vector<Pravo>> UlozPristup(std::string_view adresa, std::string_view uid, std::string_view klic,
                                         const Prava& mapa) {
  Json telo = stroj(uid, klic);
  // The body names these four rights on each save, so one missing from the map is sent as false,
  // and a key outside the list is dropped. With {smi_soubory: true, neznamy: true} the portal gets
  // smi_soubory true and the other three false.
  for (const char* pravo : {"smi_soubory", "smi_restart", "smi_instalovat", "smi_nahravat"}) {
    auto it = mapa.find(pravo);
    telo[pravo] = it != mapa.end() && it->second;
  }
  return sPredponou("uložení přístupu",
                    prava(dotaz<Pristup>(jednorazovy(adresa), "POST", "/api/stroj/nastaveni/uloz", telo)));
}

Vysledek<KdoMaPristup> NactiKdoMaPristup(std::string_view adresa, std::string_view uid, std::string_view klic) {
  return sPredponou("kdo má přístup",
                    dotaz<KdoMaPristup>(jednorazovy(adresa), "POST", "/api/stroj/pristup/kdo", stroj(uid, klic)));
}

Vysledek<KdoMaPristup> NastavTechnika(std::string_view adresa, std::string_view uid, std::string_view klic,
                                      std::int64_t technik, std::string_view akce, const Prava& mapa) {
  Json telo = stroj(uid, klic);
  telo["technik"] = technik;
  telo["akce"] = akce;
  // An empty map leaves "prava" out altogether, as "odebrat" needs none. Otherwise the map goes as
  // given, with no filling in as in UlozPristup: {smi_restart: false} sends that one key.
  if (!mapa.empty()) telo["prava"] = mapa;
  return sPredponou("přístup technika",
                    dotaz<KdoMaPristup>(jednorazovy(adresa), "POST", "/api/stroj/pristup/technik", telo));
}

Vysledek<std::string> OdeberTechnikaZRelace(std::string_view adresa, std::string_view uid, std::string_view klic,
                                            std::string_view relace) {
  Json telo = stroj(uid, klic);
  telo["relace"] = relace;
  return sPredponou("odebrání technika", dotazNaKlic<std::string>(jednorazovy(adresa), "POST",
                                                                  "/api/stroj/pristup/odeber-z-relace", telo, "jmeno"));
}

Vysledek<PravaRelace> NactiPravaRelace(std::string_view adresa, std::string_view uid, std::string_view klic,
                                       std::string_view relace) {
  Json telo = stroj(uid, klic);
  telo["relace"] = relace;
  return sPredponou("práva technika v relaci",
                    dotaz<PravaRelace>(jednorazovy(adresa), "POST", "/api/stroj/relace/prava", telo));
}

Vysledek<void> OhlasKonecRelace(std::string_view adresa, std::string_view uid, std::string_view klic,
                                std::string_view relace, std::string_view duvod, std::string_view duvodKod) {
  Json telo = stroj(uid, klic);
  telo["relace"] = relace;
  telo["duvod"] = duvod;
  // The code is optional, the worded reason is not: "duvod" is sent even when empty.
  if (!duvodKod.empty()) telo["duvod_kod"] = duvodKod;
  return jednorazovy(adresa).zeptejSe("POST", "/api/stroj/relace/konec", telo);
}

// Each reading is sent only if it is known, so an absent key means "not known" and never a zero.
// With nothing known the body is the identity alone.
Vysledek<void> OhlasStav(std::string_view adresa, std::string_view uid, std::string_view klic, const sys::Stav& stav,
                         std::string_view typZarizeni) {
  Json telo = stroj(uid, klic);
  // The total decides for both numbers: 7 free of 0 total is no reading and is left out. Both
  // travel as strings, "5" and "10", not as JSON numbers.
  if (stav.DiskCelkem > 0) {
    telo["disk_volne"] = std::to_string(stav.DiskVolne);
    telo["disk_celkem"] = std::to_string(stav.DiskCelkem);
  }
  // A default time stands for an unknown start. The text carries the local offset: 06:00Z in
  // September goes out as 08:00+02:00 in Prague.
  if (stav.Nabehl != zaklad::Cas{}) telo["nabehl"] = zaklad::rfc3339(stav.Nabehl, true);
  // The flag separates "nobody is signed in", sent as an empty name with "prihlaseni_zname", from
  // "could not find out", where both keys are missing. The flag too is sent as the string "true".
  if (stav.UzivatelZnam) {
    telo["prihlasen"] = stav.Uzivatel;
    telo["prihlaseni_zname"] = "true";
  }
  if (!typZarizeni.empty()) telo["typ_zarizeni"] = typZarizeni;
  return jednorazovy(adresa).zeptejSe("POST", "/api/stroj/stav", telo);
}

}  // namespace portal
