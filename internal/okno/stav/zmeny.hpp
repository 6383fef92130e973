// Changes to the window state posted from other threads. The state has one writer, the window
// thread: a logic thread never stores into it, it posts a change here, and the window thread
// applies every waiting change between two paints, so a paint never sees half a text or an array
// that is being replaced.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace okno {

class StavKresleni;

class FrontaZmen {
 public:
  using Zmena = std::move_only_function<void(StavKresleni&)>;

  // probud: tells the window thread's loop that changes wait (its eventfd); may be empty.
  explicit FrontaZmen(std::function<void()> probud = {}) : probud_(std::move(probud)) {}

  // Any thread. The change owns what it carries (copies, a parsed listing).
  void posli(Zmena zmena);

  // Window thread: applies the waiting changes in the order they were posted; their number.
  std::size_t proved(StavKresleni& stav);

 private:
  std::mutex zamek_;
  std::deque<Zmena> cekajici_;
  std::function<void()> probud_;
};

}  // namespace okno
