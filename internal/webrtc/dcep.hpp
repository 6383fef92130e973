// The data channel establishment messages (RFC 8832) that ride on a stream with PPID 50: the OPEN
// that announces a channel with its label, protocol and reliability, and the ACK that answers it.
#pragma once

#include <cstdint>
#include <string>

#include "webrtc/datachannel.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace webrtc {

enum class DcepType : std::uint8_t { ack = 0x02, open = 0x03 };

struct DcepMessage {
  DcepType type = DcepType::open;
  // Only for an OPEN. The priority is not kept (streams take turns regardless); a reliability
  // parameter above 65535 counts as 65535.
  std::string label;
  DataChannelInit init;
};

// A message as the peer sent it. Bytes after the label and protocol are ignored, a channel type
// other than the partially reliable ones is taken as reliable.
zaklad::Vysledek<DcepMessage> parseDcep(zaklad::Pohled data);
// The bytes of an OPEN for `label` and `init`, or of an ACK.
zaklad::Bajty packDcepOpen(const std::string& label, const DataChannelInit& init);
zaklad::Bajty packDcepAck();

}  // namespace webrtc
