// Timers (a function run once after a delay) and tickers, on an injectable clock.
#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "zaklad/cas.hpp"

namespace zaklad {

// Runs `akce` once after `za`, on its own thread, unless stopped first.
// Destroying the timer stops it and waits for a running `akce` to return,
// except when destroyed from inside `akce` itself.
class Casovac {
 public:
  Casovac() = default;
  Casovac(Trvani za, std::function<void()> akce, Hodiny& h = skutecneHodiny());
  ~Casovac();
  Casovac(Casovac&&) = delete;

  // Stops the timer; true when it was stopped before it fired.
  bool zastav();
  // Stops and starts again with a new delay (the same action).
  void znovu(Trvani za);

 private:
  void spust(Trvani za);
  Hodiny* hodiny_ = nullptr;
  std::function<void()> akce_;
  std::mutex m_;
  std::jthread vlakno_;
  bool vystrelil_ = false;
};

// Calls `akce` every `perioda` of the clock on the calling thread until `stop` is requested or
// `akce` says false; ticks that would fall while `akce` runs are skipped (not made up later).
template <class F>
void tikej(Hodiny& h, Trvani perioda, std::stop_token stop, F akce) {
  Okamzik dalsi = h.ted() + perioda;
  while (h.spiDo(dalsi, stop)) {
    if (!akce()) return;
    const Okamzik ted = h.ted();
    dalsi += perioda;
    while (dalsi <= ted) dalsi += perioda;
  }
}

}  // namespace zaklad
