#include "okno/stav/zmeny.hpp"

#include "okno/stav/stav.hpp"

namespace okno {

bool FrontaZmen::posli(Zmena zmena, std::uint32_t druh) {
  std::list<Cekajici> zahodit;  // freed outside the lock: a listing is large, an asker's end wakes it
  bool prijato = true;
  {
    std::lock_guard z(zamek_);
    if (druh == 0) {
      prijato = bezDruhu_ < nejvic_;
      if (prijato) ++bezDruhu_;
      (prijato ? cekajici_ : zahodit).push_back({std::move(zmena), druh});
    } else {
      if (auto it = druhy_.find(druh); it != druhy_.end()) zahodit.splice(zahodit.end(), cekajici_, it->second);
      cekajici_.push_back({std::move(zmena), druh});
      druhy_[druh] = std::prev(cekajici_.end());
    }
  }
  if (prijato && probud_) probud_();
  return prijato;
}

std::size_t FrontaZmen::proved(StavKresleni& stav) {
  std::list<Cekajici> davka;
  {
    std::lock_guard z(zamek_);
    davka.swap(cekajici_);
    druhy_.clear();
    bezDruhu_ = 0;
  }
  // Applied outside the lock: a change may post another one, it then waits for the next turn.
  for (auto& c : davka) c.zmena(stav);
  return davka.size();
}

}  // namespace okno
