// A stand-in of the portal and of the signalling service for scripts/run: both on loopback over
// plain HTTP, answering what the technician's console asks in one walk (sign-in by password, the
// account with its event channel, one machine online, the overview, a session with that machine,
// its transfer log and a recording's upload) from a small data file. Never part of the product.
//
//   zastupce_portalu DATA.json
//
// DATA.json: {"technik": {"email", "heslo", "jmeno"}, "stroj": {"id", "nazev", "zakaznik", "pocitac"},
//             "relace": {"id", "nazev", "klic"}}
// Prints "portál http://127.0.0.1:P" and "signalizace http://127.0.0.1:S" first, then one line for
// what the console did (never a password, token or key); ends on SIGTERM or SIGINT.
#include <openssl/rand.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "testy/https.hpp"
#include "testy/signalizace.hpp"
#include "zaklad/json.hpp"
#include "zaklad/text.hpp"

namespace {

using namespace std::chrono_literals;
using testy::Odpoved;
using testy::Pozadavek;
using zaklad::Json;

struct Data {
  std::string email, heslo, jmeno;
  std::int64_t stroj = 0;
  std::string nazevStroje, zakaznik, pocitac;
  std::int64_t relace = 0;
  std::string nazevRelace, klic;
};

// One line to standard output at once (the script prefixes and shows them).
void vypis(const std::string& radek) {
  static std::mutex m;
  std::lock_guard z(m);
  std::fputs((radek + "\n").c_str(), stdout);
  std::fflush(stdout);
}

zaklad::Vysledek<Data> nactiData(const std::string& cesta) {
  std::ifstream f(cesta);
  if (!f) return zaklad::selhani(zaklad::chybaf("soubor {} nejde otevřít", cesta));
  std::stringstream s;
  s << f.rdbuf();
  auto j = zaklad::ctiJson(s.str());
  if (!j) return zaklad::selhani(j.error());
  try {
    const Json& t = j->at("technik");
    const Json& st = j->at("stroj");
    const Json& r = j->at("relace");
    Data d{t.at("email"),           t.at("heslo"), t.at("jmeno"), st.at("id"), st.at("nazev"), st.value("zakaznik", ""),
           st.value("pocitac", ""), r.at("id"),    r.at("nazev"), r.at("klic")};
    if (d.email.empty() || d.heslo.empty() || d.klic.empty()) return zaklad::selhani("prázdný e-mail, heslo nebo klíč");
    return d;
  } catch (const Json::exception& e) { return zaklad::selhani(zaklad::chybaf("soubor {}: {}", cesta, e.what())); }
}

// A throw-away secret of this run.
std::string nahodnyToken() {
  unsigned char b[24];
  if (RAND_bytes(b, sizeof b) != 1) std::abort();
  std::string t;
  for (unsigned char c : b) t += fmt::format("{:02x}", c);
  return t;
}

Odpoved chyba(int stav, const std::string& text) { return Odpoved::json(Json{{"error", text}}.dump(), stav); }

class Portal {
 public:
  Portal(Data d, std::string signalizace)
      : d_(std::move(d)), signalizace_(std::move(signalizace)), token_(nahodnyToken()), tokenKanalu_(nahodnyToken()) {}

  void nastavAdresu(std::string adresa) { adresa_ = std::move(adresa); }

  Odpoved obsluz(const Pozadavek& p) {
    const std::string co = p.metoda + " " + p.cesta.substr(0, p.cesta.find('?'));
    if (co == "POST /api/aplikace/prihlaseni") return prihlaseni(p);
    if (co == "GET /kanal/udalosti") return udalosti(p);
    if (co == "POST /api/aplikace/parovani") {
      vypis("přihlášení v prohlížeči: zástupce ho nenabízí");
      return chyba(404, "tady jen e-mailem a heslem");
    }
    // The application's customer home asks for a support number and waits for a request, as every
    // start of it does; without an answer its outage notice would cover the technician's sign-in.
    if (co == "POST /api/jednorazova/ohlas") return Odpoved::json(R"({"kod":"123 456","tajemstvi":"ukazka"})");
    if (co == "POST /api/jednorazova/cekam") {
      std::this_thread::sleep_for(std::chrono::seconds(5));  // the portal holds the wait
      return Odpoved::json(R"({"stav":"ceka"})");
    }
    if (!co.starts_with(p.metoda + " /api/aplikace/")) return nezname(co);
    if (p.hlavicka("Authorization") != "Bearer " + token_) return chyba(401, "nepřihlášen");
    return technik(p, co);
  }

 private:
  Odpoved prihlaseni(const Pozadavek& p) {
    auto j = zaklad::ctiJson(p.telo);
    const bool ok = j && j->is_object() && j->value("email", "") == d_.email && j->value("heslo", "") == d_.heslo;
    if (!ok) {
      vypis("přihlášení odmítnuto: nesprávný e-mail nebo heslo");
      return chyba(401, "Nesprávný e-mail nebo heslo");
    }
    vypis(fmt::format("přihlášen technik {} ({})", d_.jmeno, d_.email));
    return Odpoved::json(Json{{"token", token_}, {"jmeno", d_.jmeno}}.dump());
  }

  // The event channel's long poll: nothing happens in this walk, so each poll ends empty.
  Odpoved udalosti(const Pozadavek& p) {
    if (p.hlavicka("X-Klic") != tokenKanalu_ && p.hlavicka("Authorization") != "Bearer " + tokenKanalu_) {
      return Odpoved{401};
    }
    if (!kanalHlasen_.exchange(true)) vypis("kanál událostí: konzole naslouchá");
    Odpoved o{204};
    o.zpozdeni = 20s;  // the server's stop cuts it short
    return o;
  }

  Json stroj() const {
    return Json{{"id", d_.stroj},        {"nazev", d_.nazevStroje}, {"zakaznik", d_.zakaznik},
                {"pocitac", d_.pocitac}, {"platforma", "linux"},    {"system", "Debian GNU/Linux 12"},
                {"dostupny", true},      {"stav", "online"},        {"smi_nahravat", true}};
  }

  Odpoved technik(const Pozadavek& p, const std::string& co) {
    const std::string relace = fmt::format("/api/aplikace/relace/{}/", d_.relace);
    std::smatch m;
    if (co == "GET /api/aplikace/ja") {
      if (!ucetHlasen_.exchange(true)) vypis("účet předán konzoli");
      const Json kanal{{"sluzba", adresa_ + "/kanal"}, {"kdo", "technik-1"}, {"token", tokenKanalu_}, {"poradi", 1}};
      return Odpoved::json(Json{{"jmeno", d_.jmeno}, {"email", d_.email}, {"kanal", kanal}}.dump());
    }
    if (co == "GET /api/aplikace/stroje") {
      if (!strojeHlaseny_.exchange(true)) vypis(fmt::format("seznam strojů: {} (online)", d_.nazevStroje));
      return Odpoved::json(Json{{"stroje", Json::array({stroj()})}}.dump());
    }
    if (co == "GET /api/aplikace/prehled") return Odpoved::json("{}");
    if (co == "GET /api/aplikace/relace") return Odpoved::json(R"({"relace":[],"celkem":0})");
    if (co == fmt::format("POST /api/aplikace/stroje/{}/relace", d_.stroj)) {
      vypis(fmt::format("relace zahájena: stroj {}, relace {}", d_.stroj, d_.nazevRelace));
      return Odpoved::json(
          Json{{"id", d_.relace}, {"relace", d_.nazevRelace}, {"sluzba", signalizace_}, {"klic", d_.klic}}.dump());
    }
    if (co == "POST " + relace + "bezi") {
      vypis("relace běží");
      return Odpoved::json("{}");
    }
    if (co == "POST " + relace + "konec") {
      vypis("relace skončila");
      return Odpoved::json(R"({"duvod":"Relace skončila."})");
    }
    if (co == "POST " + relace + "prenosy") {
      auto j = zaklad::ctiJson(p.telo);
      if (!j || !j->is_object()) return chyba(422, "přenos bez záznamu");
      vypis(fmt::format("přenos souboru: {} „{}“, {} B, {}", j->value("smer", "?"),
                        zaklad::bezRidicich(j->value("jmeno", "")), j->value("velikost", std::uint64_t{0}),
                        j->value("vysledek", "?")));
      return Odpoved::json("{}");
    }
    if (co == "POST " + relace + "zaznamy") {
      vypis("záznam relace: nahrávání začalo");
      return Odpoved::json(R"({"id":1,"kus_bajtu":65536})");
    }
    if (std::regex_match(co, m, std::regex("PUT /api/aplikace/zaznamy/1/kusy/([0-9]+)"))) {
      kusu_++;
      bajtu_ += p.telo.size();
      return Odpoved::json("{}");
    }
    if (co == "POST /api/aplikace/zaznamy/1/konec") {
      vypis(fmt::format("záznam relace: nahráno {} kusů, {} B", kusu_.load(), bajtu_.load()));
      return Odpoved::json("{}");
    }
    return nezname(co);
  }

  // Each unknown call is told once (the customer's receive mode of the application retries its own).
  Odpoved nezname(const std::string& co) {
    {
      std::lock_guard z(zamek_);
      if (nezname_.insert(co).second) vypis(fmt::format("dotaz mimo tuhle ukázku: {}", zaklad::bezRidicich(co)));
    }
    return chyba(404, "tohle zástupný portál nezná");
  }

  const Data d_;
  const std::string signalizace_, token_, tokenKanalu_;
  std::string adresa_;
  std::atomic<bool> kanalHlasen_{false}, ucetHlasen_{false}, strojeHlaseny_{false};
  std::atomic<std::int64_t> kusu_{0}, bajtu_{0};
  std::mutex zamek_;
  std::set<std::string> nezname_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Použití: zastupce_portalu DATA.json\n", stderr);
    return 2;
  }
  auto d = nactiData(argv[1]);
  if (!d) {
    std::fprintf(stderr, "✗ %s\n", d.error().text().c_str());
    return 1;
  }
  // The servers' threads inherit the mask: only the wait below takes the signals.
  sigset_t signaly;
  sigemptyset(&signaly);
  sigaddset(&signaly, SIGTERM);
  sigaddset(&signaly, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signaly, nullptr);

  testy::SignalizacniSluzba signalizace(zaklad::skutecneHodiny(), false);
  signalizace.prijimejKlic(d->klic);
  Portal portal(*d, signalizace.adresa());
  testy::HttpsServer server([&portal](const Pozadavek& p) { return portal.obsluz(p); }, testy::Certifikat::Platny,
                            false);
  portal.nastavAdresu(server.adresa());
  vypis("portál " + server.adresa());
  vypis("signalizace " + signalizace.adresa());

  int signal = 0;
  sigwait(&signaly, &signal);
  server.zastav();
  return 0;
}
