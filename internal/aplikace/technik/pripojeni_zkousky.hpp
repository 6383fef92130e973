// The fixture of the connecting tests: the routed loopback portal, a technician signed in through
// the record's sign-in, the console's machine list loaded from the portal, and the status lines
// caught in order.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/zkousky.hpp"
#include "aplikace/technik/konzole.hpp"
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
