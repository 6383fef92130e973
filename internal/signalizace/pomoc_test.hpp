// Test clock for the exchange's waits: time stands still until someone sleeps, then jumps to
// the sleeper's deadline. A wait of minutes runs in the time its requests take.
#pragma once

#include <functional>
#include <mutex>

#include "zaklad/cas.hpp"
#include "zaklad/json.hpp"

namespace signalizace::test {

class SkokoveHodiny final : public zaklad::Hodiny {
 public:
  // Called at each sleep with the time gone so far (before the jump); may change the world.
  std::function<void(zaklad::Trvani)> priSpanku;

  zaklad::Okamzik ted() override {
    std::lock_guard l(m_);
    return start_ + uplynulo_;
  }
  std::int64_t unixNs() override {
    std::lock_guard l(m_);
    return unixStart_ + uplynulo_.count();
  }
  bool spiDo(zaklad::Okamzik kdy, std::stop_token stop) override {
    if (priSpanku) priSpanku(uplynulo());
    std::lock_guard l(m_);
    ++spanku_;
    if (kdy - start_ > uplynulo_) uplynulo_ = kdy - start_;
    return !stop.stop_requested();
  }

  zaklad::Trvani uplynulo() {
    std::lock_guard l(m_);
    return uplynulo_;
  }
  int spanku() {
    std::lock_guard l(m_);
    return spanku_;
  }
  // The wall-clock time now.
  zaklad::Cas cas() { return zaklad::Cas(zaklad::Trvani(unixNs())); }

 private:
  std::mutex m_;
  const zaklad::Okamzik start_ = zaklad::Okamzik{} + std::chrono::hours(1000);
  const std::int64_t unixStart_ = 1'700'000'000'000'000'000;  // 2023-11-14 22:13:20 UTC
  zaklad::Trvani uplynulo_{};
  int spanku_ = 0;
};

}  // namespace signalizace::test
