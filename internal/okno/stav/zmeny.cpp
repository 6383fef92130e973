#include "okno/stav/zmeny.hpp"

#include "okno/stav/stav.hpp"

namespace okno {

void FrontaZmen::posli(Zmena zmena) {
  {
    std::lock_guard z(zamek_);
    cekajici_.push_back(std::move(zmena));
  }
  if (probud_) probud_();
}

std::size_t FrontaZmen::proved(StavKresleni& stav) {
  std::deque<Zmena> davka;
  {
    std::lock_guard z(zamek_);
    davka.swap(cekajici_);
  }
  // Applied outside the lock: a change may post another one, it then waits for the next turn.
  for (auto& zmena : davka) zmena(stav);
  return davka.size();
}

}  // namespace okno
