// The data channel's opening message from the peer (DCEP OPEN or ACK), any bytes. An OPEN the reader
// takes, written again the way this end announces its own channels, reads back the same.
#include <cstddef>
#include <cstdint>

#include "vyber.hpp"
#include "webrtc/dcep.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vyber::over;
  auto m = webrtc::parseDcep(zaklad::Pohled(data, size));
  if (!m) return 0;
  over(size >= 1 && data[0] == static_cast<std::uint8_t>(m->type));
  if (m->type == webrtc::DcepType::ack) {
    over(vyber::stejne(webrtc::packDcepAck(), zaklad::Pohled(data, 1)));
    return 0;
  }
  over(!(m->init.maxRetransmits && m->init.maxPacketLifeTime));
  over(12 + m->label.size() + m->init.protocol.size() <= size);
  const auto znovu = webrtc::parseDcep(webrtc::packDcepOpen(m->label, m->init));
  over(znovu && znovu->type == webrtc::DcepType::open && znovu->label == m->label);
  over(znovu->init.ordered == m->init.ordered && znovu->init.maxRetransmits == m->init.maxRetransmits);
  over(znovu->init.maxPacketLifeTime == m->init.maxPacketLifeTime && znovu->init.protocol == m->init.protocol);
  return 0;
}
