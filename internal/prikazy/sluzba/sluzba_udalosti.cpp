/*
 * Polls for machine events until the pairing signal closes and turns each known one into a request
 * flag on the version watch. A failed poll only lengthens the wait before the next one. The first
 * good poll after a failure reports the restored connection before its own events are handled.
 */
#include "prikazy/sluzba/sluzba_udalosti.hpp"

#include "prikazy/sluzba/sluzba_skupina.hpp"
#include "signalizace/cekarna.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

// The last doubling takes 32 s to 64 s, and 64 s then stays.
zaklad::Trvani dalsiOdklad(zaklad::Trvani dosud) { return dosud < 60s ? dosud * 2 : dosud; }

bool pockejPrerusitelne(const zaklad::Signal& signal, zaklad::Trvani kolik) { return !signal.pockej(kolik); }

void drzUdalosti(const zaklad::Signal& sparovano, const DotazNaUdalosti& dotaz, spravaVerze& verze,
                 const PrerusitelneCekani& cekej) {
  zaklad::Trvani odklad = 1s;
  bool selhalo = false;
  while (!sparovano.zavreny()) {
    auto udalosti = dotaz(45s);
    if (!udalosti) {
      zaklad::loguj("⚠ události: {} (zkusím za {})", udalosti.error().text(), zaklad::trvani(odklad));
      // False means the signal closed during the wait, so no further poll is made.
      if (!cekej(sparovano, odklad)) return;
      odklad = dalsiOdklad(odklad);
      selhalo = true;
      continue;
    }
    if (selhalo) {
      zaklad::loguj("události: spojení se službou je zpátky");
      verze.obnovenoSpojeni();
    }
    for (const std::string& druh : *udalosti) {
      if (druh == "nastaveni") {
        verze.zadejNastaveni();
        skupina().zazvonVsem();
      } else if (druh == "aktualizace") {
        zaklad::loguj("verze: portál žádá o aktualizaci");
        verze.zadejAktualizaci();
      } else {
        zaklad::loguj("⚠ události: neznámý druh {}, přeskakuji", zaklad::uvozovky(druh));
      }
    }
    // An empty answer counts as success too, so the next failure waits 1 s again.
    odklad = 1s;
    selhalo = false;
  }
}

void poslouchejUdalosti(const zaklad::Signal& sparovano, const std::string& adresa, const std::string& stroj,
                        const std::string& klic, spravaVerze& verze) {
  const signalizace::Cekarna c{adresa, stroj, klic, {}};
  drzUdalosti(
      sparovano, [&](zaklad::Trvani cekat) { return c.CekejNaUdalosti(cekat); }, verze, pockejPrerusitelne);
}

}  // namespace prikazy
