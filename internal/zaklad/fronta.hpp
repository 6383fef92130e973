// A bounded queue between tasks (the form a channel takes here).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "zaklad/cas.hpp"

namespace zaklad {

template <class T>
class Fronta {
 public:
  explicit Fronta(std::size_t kapacita) : kapacita_(kapacita == 0 ? 1 : kapacita) {}
  Fronta(const Fronta&) = delete;
  Fronta& operator=(const Fronta&) = delete;

  // Blocks while full; false when the queue is closed or `stop` was requested.
  bool posli(T v, std::stop_token stop = {}) {
    std::unique_lock l(m_);
    if (!plno_.wait(l, stop, [&] { return zavrena_ || q_.size() < kapacita_; })) return false;
    if (zavrena_) return false;
    q_.push_back(std::move(v));
    data_.notify_one();
    return true;
  }

  // Never blocks; false when full or closed.
  bool zkusPoslat(T v) {
    std::lock_guard l(m_);
    if (zavrena_ || q_.size() >= kapacita_) return false;
    q_.push_back(std::move(v));
    data_.notify_one();
    return true;
  }

  // Waits for an item; nothing when the queue is closed and empty, or on stop.
  std::optional<T> prijmi(std::stop_token stop = {}) {
    std::unique_lock l(m_);
    if (!data_.wait(l, stop, [&] { return zavrena_ || !q_.empty(); })) return std::nullopt;
    return vezmi();
  }

  // As prijmi, but gives up after `kolik` (real time).
  std::optional<T> prijmi(Trvani kolik, std::stop_token stop = {}) {
    std::unique_lock l(m_);
    if (!data_.wait_for(l, stop, kolik, [&] { return zavrena_ || !q_.empty(); })) return std::nullopt;
    return vezmi();
  }

  std::optional<T> zkusPrijmout() {
    std::lock_guard l(m_);
    return vezmi();
  }

  // Later sends fail; waiting receivers drain what is left and then get nothing.
  void zavri() {
    std::lock_guard l(m_);
    zavrena_ = true;
    data_.notify_all();
    plno_.notify_all();
  }

  bool zavrena() const {
    std::lock_guard l(m_);
    return zavrena_;
  }
  std::size_t velikost() const {
    std::lock_guard l(m_);
    return q_.size();
  }
  std::size_t kapacita() const { return kapacita_; }

 private:
  std::optional<T> vezmi() {
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    plno_.notify_one();
    return v;
  }

  const std::size_t kapacita_;
  mutable std::mutex m_;
  std::condition_variable_any data_, plno_;
  std::deque<T> q_;
  bool zavrena_ = false;
};

}  // namespace zaklad
