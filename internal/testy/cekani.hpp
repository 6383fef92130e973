// Waiting in tests for something another thread or process does: a condition polled until it holds
// or a deadline passes (never a fixed sleep, never an assertion on elapsed time).
#pragma once

#include <chrono>
#include <thread>

namespace testy {

// Polls `f` every `krok` until it holds (true) or `max` passes (false). A check that starts a
// program takes a longer `krok`.
template <class F>
bool pockej(F f, std::chrono::steady_clock::duration max = std::chrono::seconds(10),
            std::chrono::steady_clock::duration krok = std::chrono::milliseconds(5)) {
  const auto konec = std::chrono::steady_clock::now() + max;
  while (!f()) {
    if (std::chrono::steady_clock::now() > konec) return false;
    std::this_thread::sleep_for(krok);
  }
  return true;
}

}  // namespace testy
