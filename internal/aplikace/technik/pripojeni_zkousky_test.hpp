// The fixture of the connecting tests: the routed loopback portal, a technician signed in through
// the record's sign-in, the console's machine list loaded from the portal, and the status lines
// caught in order.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/probuzeni_stroje.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"

namespace aplikace {

class PripojeniZkouska : public SmerovanyPortal {
 protected:
  void SetUp() override {
    SmerovanyPortal::SetUp();
    a.technik->prihlaseni = std::make_unique<Prihlaseni>(server.adresa(), OknoUctu{}, hodiny);
    a.technik->konzole = std::make_unique<Konzole>(*a.technik->prihlaseni, OknoKonzole{}, hodiny);
    odpovez("POST /api/aplikace/prihlaseni", testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})"));
    a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
    ASSERT_TRUE(a.technik->prihlaseni->klient());
    predZkouskou = server.pocet();
  }
  // The console's list as the portal sends it, loaded the way the window's reload does.
  void nastavStroje(const std::vector<portal::Stroj>& stroje) {
    std::string r;
    for (const auto& s : stroje) {
      r += fmt::format(R"({}{{"id":{},"nazev":"{}","dostupny":{},"probudim":{}{}}})", r.empty() ? "" : ",", s.Id,
                       s.Nazev, s.Dostupny, s.Probudim,
                       s.Relace ? fmt::format(R"(,"relace":{{"technik":"{}"}})", s.Relace->Technik) : "");
    }
    odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(fmt::format(R"({{"stroje":[{}]}})", r)));
    a.technik->konzole->nactiStrojeSHlasenim(false);
    ASSERT_EQ(a.technik->konzole->stroje().size(), stroje.size());
    predZkouskou = server.pocet();
  }
  // Whether the machine list, loaded from the portal the way the window's reload does, shows the
  // machine's wake-up by `p` under way.
  bool seznamUkazujeProbouzeni(Probouzeni& p, std::int64_t stroj) {
    bool probouzi = false;
    OknoKonzole o;
    o.probouzimOd = [&p](std::int64_t s, const std::string& nazev, bool dostupny) {
      const auto od = p.probouzimOd(s, nazev, dostupny);
      return od == zaklad::Okamzik{} ? zaklad::Cas{} : zaklad::Cas{od.time_since_epoch()};
    };
    o.stroje = [&](const std::vector<okno::Stroj>& radky) {
      for (const auto& r : radky) {
        if (r.Id == stroj) probouzi = r.Probouzim != zaklad::Cas{};
      }
    };
    Konzole(*a.technik->prihlaseni, std::move(o), hodiny).nactiStrojeSHlasenim(false);
    return probouzi;
  }
  // Requests since the set-up (sign-in and list loads left out).
  std::size_t dotazu() const { return server.pocet() - predZkouskou; }
  testy::Pozadavek prvniDotaz() const { return server.pozadavky().at(predZkouskou); }
  void zapisStav(const std::string& t) {
    std::lock_guard g(m);
    stavy.push_back(t);
  }
  std::vector<std::string> stav() {
    std::lock_guard g(m);
    return stavy;
  }
  std::string posledniStav() {
    std::lock_guard g(m);
    return stavy.empty() ? std::string() : stavy.back();
  }

  std::vector<std::string> stavy;
  std::size_t predZkouskou = 0;
  Aplikace a;
};

}  // namespace aplikace
