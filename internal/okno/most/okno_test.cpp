/*
 * Records posted messages under one mutex, or passes them on to a real window and counts those it
 * accepted.
 */
#include "okno/most/okno_test.hpp"

namespace okno::zkouska {

bool ZaznamOkna::posli(Zprava z) {
  std::function<void(const Zprava&)> pred;
  {
    // Copied out so the hook runs unlocked: it may block or call zpravy() without a deadlock.
    std::lock_guard l(m_);
    pred = pred_;
  }
  if (pred) pred(z);
  std::lock_guard l(m_);
  // Refused posts count too, but are not recorded.
  ++pokusu_;
  if (!prijima) return false;
  zpravy_.push_back(std::move(z));
  return true;
}

void ZaznamOkna::predZaznamem(std::function<void(const Zprava&)> f) {
  std::lock_guard l(m_);
  pred_ = std::move(f);
}

bool PocitaneOkno::posli(Zprava z) {
  if (!cil_->posli(std::move(z))) return false;
  ++prijatych;
  return true;
}

bool posliVypis(NativniOkno& o, bool vzdaleny, std::string cesta, std::string polozky) {
  return o.posli(zpravy::PanelSouboru{vzdaleny, std::move(cesta), std::move(polozky), ""});
}

std::vector<Zprava> ZaznamOkna::zpravy() {
  std::lock_guard l(m_);
  return zpravy_;
}

void ZaznamOkna::vymaz() {
  std::lock_guard l(m_);
  zpravy_.clear();
}

}  // namespace okno::zkouska
