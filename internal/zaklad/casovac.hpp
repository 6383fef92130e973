// Timers (a function run once after a delay) and tickers, on an injectable clock.
#pragma once

#include <functional>
#include <mutex>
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

// Calls `akce` every `perioda` on its own thread until stopped or destroyed.
// Ticks that would fall while `akce` still runs are skipped (like a Go ticker).
class Tiker {
 public:
  Tiker(Trvani perioda, std::function<void()> akce, Hodiny& h = skutecneHodiny());
  ~Tiker();
  void zastav();

 private:
  std::jthread vlakno_;
};

}  // namespace zaklad
