// The seam between the layers: each layer sends datagrams down and gets datagrams up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zaklad/bajty.hpp"

namespace webrtc {

using zaklad::Bajty;
using zaklad::Pohled;

// Datagrams back to back, and each one's length: a burst in two buffers that are reused.
struct DatagramBatch {
  Bajty bytes;
  std::vector<std::uint32_t> lengths;
  void add(Pohled d) {
    bytes.insert(bytes.end(), d.begin(), d.end());
    lengths.push_back(static_cast<std::uint32_t>(d.size()));
  }
  bool empty() const { return lengths.empty(); }
  void clear() {
    bytes.clear();
    lengths.clear();
  }
};

// One layer's view of the layer below it: unreliable datagrams in both directions.
class DatagramTransport {
 public:
  using Receiver = std::function<void(Pohled)>;
  virtual ~DatagramTransport() = default;
  // Best effort; a datagram that cannot go now is dropped (the layers above retransmit).
  virtual void send(Pohled datagram) = 0;
  // Called on the lower layer's own thread, never with a lock of the lower layer held.
  virtual void setReceiver(Receiver r) = 0;
};

// While one is alive on a thread, the datagrams that thread sends through the ICE layer wait and
// leave together when the outermost one ends (a system call for several, not one each), or sooner
// with what another thread sends through the same transport: datagrams leave in the order they
// were sent, whichever thread sent them. Open it around a call that may send a burst (a message
// into the stack, a packet from the peer).
class SendBatch {
 public:
  SendBatch();
  ~SendBatch();
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;
  // Sends what this thread holds now (before it may wait).
  static void flush();
};

}  // namespace webrtc
