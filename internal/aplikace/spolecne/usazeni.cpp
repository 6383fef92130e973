#include "aplikace/spolecne/usazeni.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "aplikace/spolecne/sluzba.hpp"

namespace aplikace {

namespace {

std::mutex usazeniZamek;
Usazeni usazeni_;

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
  std::_Exit(kod);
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
