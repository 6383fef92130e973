// Tests only: two datagram ends joined in memory. Each direction delivers on its own thread,
// as a network would, may drop datagrams at random and may take a set time for each.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "webrtc/executor.hpp"
#include "webrtc/transport.hpp"

namespace webrtc::test {

class MemoryEnd final : public DatagramTransport, public std::enable_shared_from_this<MemoryEnd> {
 public:
  void send(Pohled d) override {
    auto peer = peer_.lock();
    if (!peer) return;
    if (lossPercent_.load() > 0) {
      std::lock_guard l(m_);
      if (static_cast<int>(rng_() % 100) < lossPercent_.load()) return;
    }
    {
      std::lock_guard l(m_);
      if (drop_ && drop_(d)) return;
    }
    if (blocked_.load()) return;
    sent_.fetch_add(1);
    Bajty copy(d.begin(), d.end());
    {
      std::lock_guard l(m_);
      if (held_) {
        heldBack_.push_back(std::move(copy));
        return;
      }
    }
    pass(*peer, std::move(copy));
  }
  // Holds datagrams back (as a slow path would) until released, then delivers them in order.
  void setHeld(bool held) {
    std::vector<Bajty> out;
    {
      std::lock_guard l(m_);
      held_ = held;
      if (!held) out.swap(heldBack_);
    }
    if (auto peer = peer_.lock())
      for (auto& d : out) pass(*peer, std::move(d));
  }
  // Lets what is held back now go on, in order, and holds back what follows: the peer answers one
  // step at a time.
  void passHeld() {
    std::vector<Bajty> out;
    {
      std::lock_guard l(m_);
      out.swap(heldBack_);
    }
    if (auto peer = peer_.lock())
      for (auto& d : out) pass(*peer, std::move(d));
  }
  // Each datagram sent from now on reaches the peer this long after it was sent, in order, as over
  // a line with that one-way delay: the round trip is a test's own, whatever the machine's load.
  void setDelay(std::chrono::milliseconds d) {
    std::lock_guard l(m_);
    delay_ = d;
    if (d > d.zero() && !line_.joinable()) line_ = std::jthread([this](std::stop_token st) { runLine(st); });
  }
  // Bytes of the datagrams held back now.
  std::size_t heldBytes() {
    std::lock_guard l(m_);
    std::size_t n = 0;
    for (const auto& d : heldBack_) n += d.size();
    return n;
  }
  void setReceiver(Receiver r) override {
    std::lock_guard l(m_);
    receiver_ = r ? std::make_shared<Receiver>(std::move(r)) : nullptr;
  }
  void setLoss(int percent) { lossPercent_.store(percent); }
  // Datagrams for which `f` says true are lost (called one at a time, in the order sent).
  void setDrop(std::function<bool(Pohled)> f) {
    std::lock_guard l(m_);
    drop_ = std::move(f);
  }
  void setBlocked(bool b) { blocked_.store(b); }
  int sent() const { return sent_.load(); }
  void stop() {
    line_.request_stop();
    if (line_.joinable()) line_.join();
    delivery_.stop();
  }

  static std::pair<std::shared_ptr<MemoryEnd>, std::shared_ptr<MemoryEnd>> pair() {
    auto a = std::make_shared<MemoryEnd>();
    auto b = std::make_shared<MemoryEnd>();
    a->peer_ = b;
    b->peer_ = a;
    return {a, b};
  }

 private:
  using Clock = std::chrono::steady_clock;

  void pass(MemoryEnd& peer, Bajty d) {
    {
      std::lock_guard l(m_);
      if (delay_ > delay_.zero()) {
        onLine_.emplace_back(Clock::now() + delay_, std::move(d));
        lineChanged_.notify_all();
        return;
      }
    }
    deliver(peer, std::move(d));
  }
  // Hands each datagram on the line to the peer once its time has come (the delay is the same for
  // all, so the first is always the next due).
  void runLine(std::stop_token st) {
    std::unique_lock l(m_);
    while (!st.stop_requested()) {
      if (onLine_.empty()) {
        lineChanged_.wait(l, st, [&] { return !onLine_.empty(); });
        continue;
      }
      const auto due = onLine_.front().first;
      if (Clock::now() < due) {
        lineChanged_.wait_until(l, st, due, [] { return false; });
        continue;
      }
      Bajty d = std::move(onLine_.front().second);
      onLine_.pop_front();
      auto peer = peer_.lock();
      l.unlock();
      if (peer) deliver(*peer, std::move(d));
      l.lock();
    }
  }
  static void deliver(MemoryEnd& peer, Bajty d) {
    peer.delivery_.post([p = peer.shared_from_this(), d = std::move(d)] {
      std::shared_ptr<Receiver> r;
      {
        std::lock_guard l(p->m_);
        r = p->receiver_;
      }
      if (r) (*r)(d);
    });
  }

  bool held_ = false;
  std::vector<Bajty> heldBack_;
  std::weak_ptr<MemoryEnd> peer_;
  Executor delivery_;
  std::mutex m_;
  std::shared_ptr<Receiver> receiver_;
  std::atomic<int> lossPercent_{0};
  std::atomic<bool> blocked_{false};
  std::atomic<int> sent_{0};
  std::minstd_rand rng_{12345};
  std::function<bool(Pohled)> drop_;
  std::chrono::milliseconds delay_{0};
  std::deque<std::pair<Clock::time_point, Bajty>> onLine_;
  std::condition_variable_any lineChanged_;
  std::jthread line_;  // last: stops before what it reads goes
};

}  // namespace webrtc::test
