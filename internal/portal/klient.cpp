/*
 * Builds portal clients, sends their requests and turns what goes wrong into errors that callers
 * can tell apart. surovyDotaz checks the address, adds the headers and sends; a status of 400 or
 * more becomes a Chyba with the status and body, and a connection that fails before the headers
 * becomes a ChybaSpojeni. The Je... functions sort errors by these attached details, so an error
 * rebuilt from its text alone would no longer be recognised. The rest reads numbers and addresses.
 */
#include "portal/klient.hpp"

#include <charconv>
#include <cstdlib>

#include "system/system.hpp"
#include "verze/verze.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace portal {

// Reads the name from the kept body each time it is called. A body that is not a JSON object, or a
// field of the wrong type, gives an empty string.
std::string Chyba::Soubor() const {
  auto j = zaklad::ctiJson(Telo);
  if (!j || !j->is_object()) return "";
  std::string soubor;
  zaklad::JsonCtenar r(*j);
  r.pole("soubor", soubor);
  return r.chyba() ? "" : soubor;
}

std::string_view hlaskaVypadku(DruhVypadku d) {
  switch (d) {
    case DruhVypadku::Jmeno: return "adresa portálu se nedá přeložit — jsi připojený k internetu?";
    case DruhVypadku::Sit: return "server není k zastižení — zkontroluj připojení k internetu";
    case DruhVypadku::Cas: return "portál neodpovídá včas — zkus to prosím znovu";
    case DruhVypadku::Certifikat:
      return "certifikát portálu se nepodařilo ověřit — nejsi na cizí síti, která hlídá provoz?";
    case DruhVypadku::Platnost:
      return "certifikát portálu je podle tohohle počítače mimo platnost — zkontroluj datum a čas";
    // Falls to the general message below, which also covers a value outside the enum.
    case DruhVypadku::Jiny: break;
  }
  return "portál neodpověděl — zkus to prosím znovu";
}

namespace {

struct ChybovaOdpoved {
  std::string Error;
  bool Parovat = false;
  std::string DuvodKod;
};
void dekoduj(zaklad::JsonCtenar& r, ChybovaOdpoved& c) {
  r.pole("error", c.Error).pole("parovat", c.Parovat).pole("duvod_kod", c.DuvodKod);
}

}  // namespace

zaklad::Chyba chybaZOdpovedi(int stav, std::string telo) {
  Chyba c;
  c.Stav = stav;
  ChybovaOdpoved o;
  // Without a readable, non-empty error the other fields are ignored too: an HTML page with status
  // 502 gives "portál odpověděl 502" and leaves Parovat false.
  if (zaklad::dekodujJson(telo, o) && !o.Error.empty()) {
    c.Hlaska = o.Error;
    c.Parovat = o.Parovat;
    c.DuvodKod = o.DuvodKod;
  } else {
    c.Hlaska = fmt::format("portál odpověděl {}", stav);
  }
  // Moved only now, after decoding. The raw body is kept because Soubor() reads it later.
  c.Telo = std::move(telo);
  // The portal's own words go on into log lines and status lines: escaped here, once, where they
  // become an error's text (Hlaska keeps them as they came).
  std::string text = zaklad::bezRidicich(c.Hlaska);
  return zaklad::Chyba::sDetailem(std::move(text), std::move(c));
}

zaklad::Chyba chybaSpojeni(const zaklad::Chyba& selhani, bool zastaveno) {
  // A stop that was asked for is not logged as a failure, though the caller still gets an error.
  if (!zastaveno) zaklad::loguj("⚠ spojení s portálem selhalo: {}", selhani.text());
  DruhVypadku druh = DruhVypadku::Jiny;
  // An error without connection details keeps the kind Jiny.
  if (const auto* s = zaklad::jako<zaklad::SelhaniSpojeni>(selhani)) {
    switch (s->druh) {
      case zaklad::DruhSelhani::Jmeno: druh = DruhVypadku::Jmeno; break;
      case zaklad::DruhSelhani::CasVyprsel: druh = DruhVypadku::Cas; break;
      case zaklad::DruhSelhani::CertifikatMimoPlatnost: druh = DruhVypadku::Platnost; break;
      case zaklad::DruhSelhani::Certifikat: druh = DruhVypadku::Certifikat; break;
      case zaklad::DruhSelhani::Spojeni: druh = DruhVypadku::Sit; break;
      case zaklad::DruhSelhani::Jine: break;
    }
  }
  std::string hlaska(hlaskaVypadku(druh));
  return zaklad::Chyba::sDetailem(hlaska, ChybaSpojeni{druh, hlaska});
}

// True only for the listed statuses. Others, such as 500, give false, and so do connection
// failures, which carry no Chyba.
bool JeKonecnaChyba(const zaklad::Chyba& c) {
  const auto* p = zaklad::jako<Chyba>(c);
  if (!p) return false;
  switch (p->Stav) {
    case 401:
    case 403:
    case 404:
    case 409:
    case 413:
    case 422: return true;
    default: return false;
  }
}

bool JeVypadekSite(const zaklad::Chyba& c) { return zaklad::jako<ChybaSpojeni>(c) != nullptr; }

// Covers both an unverified certificate and one out of its validity period, which hlaskaVypadku
// words differently.
bool JeChybaCertifikatu(const zaklad::Chyba& c) {
  const auto* s = zaklad::jako<ChybaSpojeni>(c);
  return s && (s->Druh == DruhVypadku::Certifikat || s->Druh == DruhVypadku::Platnost);
}

// Accepts https to any host and http only to a local one; any other scheme is refused.
zaklad::Vysledek<void> overAdresu(std::string_view adresa) {
  auto c = zaklad::rozeberAdresu(adresa);
  if (!c) return zaklad::selhani(c.error());
  if (c->schema == "https") return zaklad::ok();
  if (c->schema == "http") {
    if (zaklad::jeMistniHost(c->host)) return zaklad::ok();
    return zaklad::selhani(zaklad::chybaf(
        "adresa {} je nezabezpečená (http://) — tokeny a klíče chodí jen přes https:// nebo na tento počítač",
        zaklad::uvozovky(adresa)));
  }
  return zaklad::selhani(zaklad::chybaf("adresa {} má schéma {}; podporuje se https:// (a http:// na localhost)",
                                        zaklad::uvozovky(adresa), zaklad::uvozovky(c->schema)));
}

// Accepts whole numbers also when written as strings. Null and "" count as 0, "+42" gives 42,
// while "12a", "+" and a fraction are errors.
zaklad::Vysledek<std::int64_t> ctiCislo(const zaklad::Json& j) {
  if (j.is_null()) return 0;
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v);
  }
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s.empty()) return 0;
    std::string_view t = s;
    // std::from_chars takes a minus but no plus, so one leading plus is removed here; a second one
    // is refused below.
    if (t.front() == '+') t.remove_prefix(1);
    std::int64_t v = 0;
    const auto [konec, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole string must be used up, otherwise "12a" would pass as 12.
    if (ec == std::errc() && konec == t.data() + t.size() && !t.empty() && t.front() != '+') return v;
    return zaklad::selhani(zaklad::chybaf("čekalo se celé číslo, přišel řetězec {}", zaklad::uvozovky(s)));
  }
  return zaklad::selhani(zaklad::chybaf("čekalo se celé číslo, přišlo {}", zaklad::jsonText(j)));
}

void poleCislo(zaklad::JsonCtenar& r, std::string_view klic, std::int64_t& cil) {
  const zaklad::Json* j = r.najdi(klic);
  // A missing key leaves cil as it was, so the caller's default stands.
  if (!j) return;
  if (auto v = ctiCislo(*j)) cil = *v;
  else r.selhal(zaklad::obalf(v.error(), "json: {}: {}", klic, v.error().text()));
}

// Removes every trailing slash, so that a path starting with / can be appended without doubling
// it.
std::string bezLomitka(std::string_view adresa) {
  while (!adresa.empty() && adresa.back() == '/') adresa.remove_suffix(1);
  return std::string(adresa);
}

Klient Novy(std::string_view adresa, std::string token) {
  zaklad::HttpKlient h;
  h.casovyLimit = std::chrono::seconds(20);
  return Klient{bezLomitka(adresa), std::move(token), h};
}

// The empty token makes surovyDotaz leave out Authorization and the version headers.
Klient jednorazovy(std::string_view adresa, zaklad::Trvani limit) {
  zaklad::HttpKlient h;
  h.casovyLimit = limit;
  return Klient{bezLomitka(adresa), "", h};
}

Klient jednorazovy(std::string_view adresa, std::stop_token stop, zaklad::Trvani limit) {
  Klient k = jednorazovy(adresa, limit);
  // Http was filled in by the overload called above, so it can be dereferenced.
  k.Http->zastaveni = std::move(stop);
  return k;
}

zaklad::Chyba Klient::neprecteno(std::string_view metoda, std::string_view cesta, const zaklad::Chyba& d) {
  // The path without its query: a search may carry what the technician typed.
  const std::string_view bezDotazu = cesta.substr(0, cesta.find('?'));
  zaklad::loguj("⚠ odpověď portálu na {} {} se nepodařilo přečíst: {}", metoda, zaklad::bezRidicich(bezDotazu),
                d.text());
  // A reply with too many elements gets a message of its own instead of the parser's text.
  if (zaklad::jako<zaklad::PrilisMnohoPrvku>(d)) return zaklad::Chyba::zabal("odpověď portálu je příliš velká", d);
  return zaklad::obalf(d, "odpověď portálu se nepodařilo přečíst: {}", d.text());
}

zaklad::HttpKlient Klient::http() const {
  if (Http) return *Http;
  zaklad::HttpKlient h;
  h.casovyLimit = std::chrono::seconds(20);
  return h;
}

// Changes the limit on a copy, so the client's own settings stay as they were for later calls.
zaklad::HttpKlient Klient::httpSLimitem(zaklad::Trvani limit) const {
  zaklad::HttpKlient h = http();
  h.casovyLimit = limit;
  return h;
}

zaklad::Vysledek<std::string> Klient::surovyDotaz(const zaklad::HttpKlient& h, std::string_view metoda,
                                                  std::string_view cesta,
                                                  const std::optional<zaklad::Json>& telo) const {
  zaklad::HttpZadost z;
  z.metoda = std::string(metoda);
  z.adresa = Adresa + std::string(cesta);
  // The joined address is checked, not just its base, and before the token is added to the
  // headers.
  if (auto a = overAdresu(z.adresa); !a) return zaklad::selhani(a.error());
  if (telo) z.telo = zaklad::jsonText(*telo);
  z.hlavicky = {{"Accept", "application/json"},
                {"Content-Type", "application/json"},
                {"X-Platforma", std::string(Platforma)},
                {"X-System", sys::Nazev()}};
  // The device headers are left out when the system gives no value, not sent empty.
  if (auto otisk = sys::OtiskZarizeni(); !otisk.empty()) z.hlavicky.push_back({"X-Zarizeni-Otisk", otisk});
  if (auto pocitac = sys::JmenoPocitace(); !pocitac.empty()) z.hlavicky.push_back({"X-Zarizeni", pocitac});
  if (!Token.empty()) {
    z.hlavicky.push_back({"Authorization", "Bearer " + Token, true});
    const verze::Hodnoty v = verze::Vestavene();
    // Version headers go only with a token, and not from a development build.
    if (!verze::Vyvojova(v)) {
      z.hlavicky.push_back({"X-Verze", v.Verze});
      z.hlavicky.push_back({"X-Otisk", v.Otisk});
      z.hlavicky.push_back({"X-Postaveno", v.Postaveno});
    }
  }
  // The cap and the redirect setting are forced on a copy, whatever h holds. Redirects stay off so
  // that the token goes only to the address checked above.
  zaklad::HttpKlient k = h;
  k.stropTela = StropOdpovedi;
  k.presmerovani = false;
  auto o = k.posli(z);
  if (!o) {
    const auto* s = zaklad::jako<zaklad::SelhaniSpojeni>(o.error());
    // Returned as it is, so JeVypadekSite does not take it for an outage: the portal did answer.
    if (s && s->poHlavickach) return zaklad::selhani(o.error());  // the body broke off: a read failure
    return zaklad::selhani(chybaSpojeni(o.error(), k.zastaveni.stop_requested()));
  }
  // Any status below 400 counts as success and its body goes back undecoded.
  if (o->stav >= 400) return zaklad::selhani(chybaZOdpovedi(o->stav, std::move(o->telo)));
  return std::move(o->telo);
}

}  // namespace portal
