// A closed-once signal (a stop request, a context's end), waitable with a time-out.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "zaklad/cas.hpp"

namespace zaklad {

// Copies share one state. Built on std::stop_source so condition variables
// (std::condition_variable_any) and jthreads can wait on it directly.
class Signal {
 public:
  Signal();

  // Closes the signal; true the first time only.
  bool zavri();
  bool zavreny() const { return zdroj_.stop_requested(); }
  std::stop_token token() const { return zdroj_.get_token(); }
  std::stop_source zdroj() const { return zdroj_; }

  // Waits until the signal closes or `kolik` passes; true when it closed.
  bool pockej(Trvani kolik) const;
  void pockej() const;

  // A signal that closes when either `a` or `b` closes.
  static Signal nebo(const Signal& a, const Signal& b);

 private:
  struct Propojeni;
  std::stop_source zdroj_;
  std::shared_ptr<Propojeni> propojeni_;
};

}  // namespace zaklad
