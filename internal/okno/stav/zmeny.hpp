// Changes to the window state posted from other threads. The state has one writer, the window
// thread: a logic thread never stores into it, it posts a change here, and the window thread
// applies every waiting change between two paints, so a paint never sees half a text or an array
// that is being replaced.
//
// A window thread that falls behind (held by a long paint, a stuck server) must not let the queue
// grow without end: a change that replaces a whole state (a listing, a progress, a status) names
// its kind, and only the newest change of a kind waits; other changes wait up to a bound, past
// which a post is refused and dropped with what it carries (an asker's end wakes the asker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

// The whole state, not a declaration of it: GCC 12's std::move_only_function needs the types of its
// arguments complete, references too.
#include "okno/stav/stav.hpp"

namespace okno {

class FrontaZmen {
 public:
  using Zmena = std::move_only_function<void(StavKresleni&)>;
  // Changes without a kind that may wait at once.
  static constexpr std::size_t Nejvic = 4096;

  // probud: tells the window thread's loop that changes wait (its eventfd); may be empty.
  explicit FrontaZmen(std::function<void()> probud = {}, std::size_t nejvic = Nejvic)
      : probud_(std::move(probud)), nejvic_(nejvic) {}

  // Any thread. The change owns what it carries (copies, a parsed listing). `druh` 0: a change of
  // its own, refused (false) while `nejvic` such wait; otherwise the kind of state it replaces: a
  // waiting change of that kind is dropped and this one waits at the end, never refused.
  bool posli(Zmena zmena, std::uint32_t druh = 0);

  // Window thread: applies the waiting changes in the order they were posted; their number.
  std::size_t proved(StavKresleni& stav);

 private:
  struct Cekajici {
    Zmena zmena;
    std::uint32_t druh;
  };
  std::mutex zamek_;
  std::list<Cekajici> cekajici_;
  std::unordered_map<std::uint32_t, std::list<Cekajici>::iterator> druhy_;  // the waiting one of a kind
  std::size_t bezDruhu_ = 0;
  std::function<void()> probud_;
  std::size_t nejvic_;
};

}  // namespace okno
