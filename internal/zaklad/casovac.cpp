/*
 * Runs an action once on a thread that sleeps on the given clock; stopping, restarting and
 * destroying the timer go through zastav().
 */
#include "zaklad/casovac.hpp"

namespace zaklad {

Casovac::Casovac(Trvani za, std::function<void()> akce, Hodiny& h) : hodiny_(&h), akce_(std::move(akce)) { spust(za); }

void Casovac::spust(Trvani za) {
  vystrelil_ = false;
  const Okamzik kdy = hodiny_->ted() + za;
  vlakno_ = std::jthread([this, kdy](std::stop_token st) {
    if (!hodiny_->spiDo(kdy, st)) return;
    {
      std::lock_guard l(m_);
      // Firing and stopping both decide under `m_`, so zastav() returns true only if `akce_` will
      // not run.
      if (st.stop_requested()) return;
      vystrelil_ = true;
    }
    akce_();
  });
}

bool Casovac::zastav() {
  bool predVystrelem;
  {
    std::lock_guard l(m_);
    predVystrelem = vlakno_.joinable() && !vystrelil_;
    vlakno_.request_stop();
  }
  if (vlakno_.joinable()) {
    // A thread cannot join itself, so a stop from inside `akce_` detaches.
    if (vlakno_.get_id() == std::this_thread::get_id()) vlakno_.detach();
    else vlakno_.join();
  }
  return predVystrelem;
}

void Casovac::znovu(Trvani za) {
  zastav();
  spust(za);
}

Casovac::~Casovac() {
  if (hodiny_) zastav();
}

}  // namespace zaklad
