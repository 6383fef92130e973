// The seam between the layers: each layer sends datagrams down and gets datagrams up.
#pragma once

#include <functional>
#include <memory>

#include "zaklad/bajty.hpp"

namespace webrtc {

using zaklad::Bajty;
using zaklad::Pohled;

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

}  // namespace webrtc
