// What the transmitter's senders need of a data channel, so the drop rules can be tried at
// exact buffer levels.
#pragma once

#include <cstdint>
#include <memory>

#include "webrtc/datachannel.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace prikazy {

class kanalOdesilani {
 public:
  virtual ~kanalOdesilani() = default;
  // Bytes queued in the channel and not yet sent.
  virtual std::uint64_t BufferedAmount() const = 0;
  // One binary message; a channel that is no longer open fails with ErrKanalZavreny.
  virtual zaklad::Vysledek<void> Send(zaklad::Pohled zprava) = 0;
};

using odesilatelZvuku = kanalOdesilani;

// A send on a channel that is closing or closed.
extern const zaklad::Chyba ErrKanalZavreny;

std::shared_ptr<kanalOdesilani> kanalZDatovehoKanalu(std::shared_ptr<webrtc::DataChannel> kanal);

}  // namespace prikazy
