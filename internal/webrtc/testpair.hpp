// Tests only: two datagram ends joined in memory. Each direction delivers on its own thread,
// as a network would, and may drop datagrams at random.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "webrtc/executor.hpp"
#include "webrtc/transport.hpp"

namespace webrtc::test {

// One end of the pair. A send runs the loss, block and hold steps on the sender's side, then
// queues the datagram on the receiving end's executor. Ends must be owned by a shared_ptr, as
// pair() makes them, because delivery calls shared_from_this.
class MemoryEnd final : public DatagramTransport, public std::enable_shared_from_this<MemoryEnd> {
 public:
  void send(Pohled d) override {
    auto peer = peer_.lock();
    if (!peer) return;
    if (lossPercent_.load() > 0) {
      std::lock_guard l(m_);
      // The draw is 0 to 99, so 100 percent drops everything. The fixed seed repeats the same
      // sequence of draws in each run.
      if (static_cast<int>(rng_() % 100) < lossPercent_.load()) return;
    }
    if (blocked_.load()) return;
    // Counts datagrams that are held back, but not those lost or blocked.
    sent_.fetch_add(1);
    Bajty copy(d.begin(), d.end());
    {
      std::lock_guard l(m_);
      if (held_) {
        heldBack_.push_back(std::move(copy));
        return;
      }
    }
    deliver(*peer, std::move(copy));
  }
  // Holds datagrams back (as a slow path would) until released, then delivers them in order.
  void setHeld(bool held) {
    std::vector<Bajty> out;
    {
      std::lock_guard l(m_);
      held_ = held;
      if (!held) out.swap(heldBack_);
    }
    // Delivery happens after the lock is released; if the peer is gone, the released datagrams are
    // discarded.
    if (auto peer = peer_.lock())
      for (auto& d : out) deliver(*peer, std::move(d));
  }
  void setReceiver(Receiver r) override {
    std::lock_guard l(m_);
    receiver_ = r ? std::make_shared<Receiver>(std::move(r)) : nullptr;
  }
  void setLoss(int percent) { lossPercent_.store(percent); }
  void setBlocked(bool b) { blocked_.store(b); }
  int sent() const { return sent_.load(); }
  void stop() { delivery_.stop(); }

  static std::pair<std::shared_ptr<MemoryEnd>, std::shared_ptr<MemoryEnd>> pair() {
    auto a = std::make_shared<MemoryEnd>();
    auto b = std::make_shared<MemoryEnd>();
    a->peer_ = b;
    b->peer_ = a;
    return {a, b};
  }

 private:
  static void deliver(MemoryEnd& peer, Bajty d) {
    // The job owns the bytes and a reference to the peer, so both outlive the sender's call.
    peer.delivery_.post([p = peer.shared_from_this(), d = std::move(d)] {
      std::shared_ptr<Receiver> r;
      {
        std::lock_guard l(p->m_);
        r = p->receiver_;
      }
      // Called without the lock, so the receiver may itself send or replace the receiver on this
      // end without deadlock.
      if (r) (*r)(d);
    });
  }

  bool held_ = false;
  std::vector<Bajty> heldBack_;
  // Weak, so the two ends don't keep each other alive.
  std::weak_ptr<MemoryEnd> peer_;
  Executor delivery_;
  std::mutex m_;
  std::shared_ptr<Receiver> receiver_;
  std::atomic<int> lossPercent_{0};
  std::atomic<bool> blocked_{false};
  std::atomic<int> sent_{0};
  std::minstd_rand rng_{12345};
};

}  // namespace webrtc::test
