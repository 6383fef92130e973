// Tests only: waiting (really) for the threads that sleep on a fake clock, so a test moves the
// clock only once they sleep and sees what a move did without a sleep of its own.
#pragma once

#include <chrono>
#include <mutex>

#include "zaklad/cas.hpp"

namespace zaklad {

struct PruhledHodin {
  static int spicich(FalesneHodiny& h) {
    std::lock_guard l(h.m_);
    return h.spicich_;
  }
  static bool pockejNaSpici(FalesneHodiny& h, int n, Trvani max) {
    std::unique_lock l(h.m_);
    return h.cv_.wait_for(l, max, [&] { return h.spicich_ >= n; });
  }
  static bool pockejNaProbuzeni(FalesneHodiny& h, Trvani max) {
    std::unique_lock l(h.m_);
    return h.cv_.wait_for(l, max, [&] { return h.nevidelo_ == 0; });
  }
};

// Number of threads sleeping on the clock now.
inline int spicich(FalesneHodiny& h) { return PruhledHodin::spicich(h); }
// Waits until at least n threads sleep on the clock, up to `max`.
inline bool pockejNaSpici(FalesneHodiny& h, int n, Trvani max = std::chrono::seconds(5)) {
  return PruhledHodin::pockejNaSpici(h, n, max);
}
// Waits, up to `max`, until every thread that slept on the clock when it last moved has looked at
// the new time: each has woken (its sleep returned) or is asleep again. Then a test can say what
// the move did not do (spicich still counts whoever slept on).
inline bool pockejNaProbuzeni(FalesneHodiny& h, Trvani max = std::chrono::seconds(5)) {
  return PruhledHodin::pockejNaProbuzeni(h, max);
}

}  // namespace zaklad
