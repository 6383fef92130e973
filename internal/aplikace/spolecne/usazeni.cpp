/*
 * Keeps the process-wide hooks for installing and ending, and hands the run over to another
 * program through them. Both sets sit behind one mutex and are copied out before use, so a hook
 * runs with the mutex free and may call back into these functions.
 */
#include "aplikace/spolecne/usazeni.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "aplikace/spolecne/sluzba.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

namespace {

std::mutex usazeniZamek;
Usazeni usazeni_;
KonecBehu konecBehu_;  // usazeniZamek

}  // namespace

Usazeni usazeni() {
  std::lock_guard l(usazeniZamek);
  return usazeni_;
}

zaklad::Vysledek<void> spustOddelene(const std::string& program, const std::vector<std::string>& argumenty) {
  auto u = usazeni();
  if (!u.spust) return zaklad::selhani(ChybaInstalaceNeniHotova);
  return u.spust(program, argumenty);
}

void skonciProces(int kod) {
  if (auto u = usazeni(); u.skonci) {
    u.skonci(kod);
    return;
  }
  // Skips static destructors and does not flush stdio buffers, so whatever must be kept has to be
  // written before.
  std::_Exit(kod);
}

void nastavKonecBehu(KonecBehu k) {
  std::lock_guard l(usazeniZamek);
  konecBehu_ = std::move(k);
}

const zaklad::Chyba ChybaBeziRelace = zaklad::Chyba::pevna("běží relace a výměna programu by ji ukončila");
const zaklad::Chyba ChybaAplikaceKonci = zaklad::Chyba::pevna("aplikace končí, jiná kopie se teď nespustí");

zaklad::Vysledek<void> predejBeh(const std::string& program, const std::vector<std::string>& argumenty,
                                 std::string_view posledni) {
  KonecBehu k;
  {
    std::lock_guard l(usazeniZamek);
    k = konecBehu_;
  }
  // Both refusals come before uvolni, so a refused hand-over leaves the marker and the lock as
  // they were.
  if (k.konci && k.konci()) return zaklad::selhani(ChybaAplikaceKonci);
  if (k.beziRelace && k.beziRelace()) return zaklad::selhani(ChybaBeziRelace);
  if (k.uvolni) k.uvolni();
  if (auto r = spustOddelene(program, argumenty); !r) {
    if (k.obnov) k.obnov();
    return r;
  }
  if (!posledni.empty()) zaklad::loguj("{}", posledni);
  if (k.ukonci) {
    k.ukonci();
    return zaklad::ok();
  }
  if (k.zavriLog) k.zavriLog();
  skonciProces(0);
  // Reached only when a skonci hook is set and returns, as std::_Exit does not.
  return zaklad::ok();
}

void nastavUsazeni(Usazeni u) {
  std::lock_guard l(usazeniZamek);
  usazeni_ = std::move(u);
}

bool instalaceSeUmi() { return instalatorNastaven(); }

bool nainstalovano() {
  auto u = usazeni();
  return u.nainstalovano && u.nainstalovano();
}

}  // namespace aplikace
