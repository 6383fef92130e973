// Waiting in tests for something another thread or process does: a condition polled until it holds
// or a deadline passes (never a fixed sleep, never an assertion on elapsed time).
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ios>
#include <iterator>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "zaklad/signal.hpp"

namespace testy {

// Polls `f` every `krok` until it holds (true) or `max` passes (false). A check that starts a
// program takes a longer `krok`. The result is never dropped: a step that goes on after its wait
// timed out acts on a state it never reached and fails somewhere far from the cause.
template <class F>
[[nodiscard]] bool pockej(F f, std::chrono::steady_clock::duration max = std::chrono::seconds(30),
                          std::chrono::steady_clock::duration krok = std::chrono::milliseconds(5)) {
  const auto konec = std::chrono::steady_clock::now() + max;
  while (!f()) {
    if (std::chrono::steady_clock::now() > konec) return false;
    std::this_thread::sleep_for(krok);
  }
  return true;
}

// Gives `f` up to `max` and goes on either way: a test server's answer held until the test lets it
// go (or the time-out does), or a read whose caller then checks what it got.
template <class F>
void vyckej(F f, std::chrono::steady_clock::duration max = std::chrono::seconds(30),
            std::chrono::steady_clock::duration krok = std::chrono::milliseconds(5)) {
  static_cast<void>(pockej(f, max, krok));
}

// One step of a scripted user (a thread that clicks through the real window, often in a process the
// test started): waits up to `max` for the state the step needs. When it does not come, the step's
// name goes to the file `selhani` (the test reads it with neproslyKrok and names it in its failure),
// the result is false and the script stops there instead of acting on a state it never reached.
template <class F>
[[nodiscard]] bool krok(const std::string& selhani, std::string_view jmeno, F f,
                        std::chrono::steady_clock::duration max = std::chrono::seconds(60)) {
  if (pockej(f, max)) return true;
  std::ofstream(selhani, std::ios::app) << "krok \"" << jmeno << "\" nedošel do "
                                        << std::chrono::duration<double>(max).count() << " s\n";
  return false;
}

// What the steps of a script that ended early wrote ("" while none failed).
inline std::string neproslyKrok(const std::string& selhani) {
  std::ifstream f(selhani);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Whether thread `id` (gettid()) of this process sleeps in the kernel now: blocked in a wait, a lock
// or a poll. A thread that set a flag just before a blocking call and sleeps is in that call, so a
// test sees that a wait did not return instead of sleeping past it.
inline bool spiVJadru(pid_t id) {
  std::ifstream f("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string radek;
  if (!std::getline(f, radek)) return false;
  const auto za = radek.rfind(") ");  // the name in parentheses may hold anything
  return za != std::string::npos && za + 2 < radek.size() && radek[za + 2] == 'S';
}

// A loop under test on a thread of its own that ends when `konec` closes. The scope's end (also a
// failed ASSERT's early return) closes the signal and joins, so a test never waits for a loop nobody
// stopped; a loop that ignores the stop for `max` ends the program with a message instead of
// holding it until the test runner's time-out.
class Smycka {
 public:
  // Without a signal: a call that ends by itself, bounded only by `max`.
  template <class F>
  explicit Smycka(F f) : Smycka(zaklad::Signal{}, std::move(f)) {}
  template <class F>
  Smycka(zaklad::Signal konec, F f, std::chrono::steady_clock::duration max = std::chrono::seconds(30))
      : konec_(std::move(konec)), max_(max) {
    auto hotovo = std::make_shared<std::promise<void>>();
    dobehla_ = hotovo->get_future();
    vlakno_ = std::thread([f = std::move(f), hotovo] {
      f();
      hotovo->set_value();
    });
  }
  ~Smycka() { zastav(); }
  Smycka(const Smycka&) = delete;
  Smycka& operator=(const Smycka&) = delete;

  // Whether the loop has ended (on its own, before any zastav).
  bool skoncila() const { return dobehla_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // Closes the signal and waits for the loop to end.
  void zastav() {
    if (!vlakno_.joinable()) return;
    konec_.zavri();
    if (dobehla_.wait_for(max_) != std::future_status::ready) {
      std::fputs("smyčka neskončila po zavření svého signálu\n", stderr);
      std::abort();
    }
    vlakno_.join();
  }

 private:
  zaklad::Signal konec_;
  std::chrono::steady_clock::duration max_;
  std::future<void> dobehla_;
  std::thread vlakno_;
};

// A handler's stand-in that holds the thread of its first call until the test lets it go, so a test
// controls how long a callback blocks instead of sleeping past it. The state is shared with the
// handler (the held thread may outlive the test's scope); the scope's end lets it go too, so a failed
// assertion leaves no thread held.
class Zadrzeni {
 public:
  Zadrzeni() : s_(std::make_shared<Stav>()) {}
  ~Zadrzeni() { pust(); }
  Zadrzeni(const Zadrzeni&) = delete;
  Zadrzeni& operator=(const Zadrzeni&) = delete;

  // To call from the handler: holds the first call only.
  std::function<void()> drz() const {
    return [s = s_] {
      if (!s->prvni.exchange(false)) return;
      s->drzi = true;
      while (!s->pust) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      s->drzi = false;
    };
  }
  bool drzi() const { return s_->drzi; }
  void pust() { s_->pust = true; }

 private:
  struct Stav {
    std::atomic<bool> prvni{true}, drzi{false}, pust{false};
  };
  std::shared_ptr<Stav> s_;
};

}  // namespace testy
