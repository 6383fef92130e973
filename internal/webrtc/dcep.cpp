/*
 * Translates between DCEP messages and the label, protocol and reliability of a data channel.
 * Parsing reads the fixed fields, then the two strings whose lengths they give, and checks for
 * truncation before it fills in the result; packing an OPEN writes the same layout. Both treat the
 * channel type as a kind in the low seven bits with an unordered flag on top.
 */
#include "webrtc/dcep.hpp"

#include <algorithm>

namespace webrtc {

namespace {

constexpr std::uint8_t kReliable = 0x00;
constexpr std::uint8_t kRexmit = 0x01;
constexpr std::uint8_t kTimed = 0x02;
constexpr std::uint8_t kUnorderedBit = 0x80;
constexpr std::size_t kOpenHeader = 12;

}  // namespace

zaklad::Vysledek<DcepMessage> parseDcep(zaklad::Pohled data) {
  zaklad::Ctenar c(data);
  const std::uint8_t type = c.u8();
  if (!c.ok()) return zaklad::selhani("prázdná zpráva DCEP");
  if (type == static_cast<std::uint8_t>(DcepType::ack))
    return DcepMessage{.type = DcepType::ack, .label = {}, .init = {}};
  if (type != static_cast<std::uint8_t>(DcepType::open)) return zaklad::selhani("neznámá zpráva DCEP");
  const std::uint8_t channelType = c.u8();
  c.u16();  // priority
  const std::uint32_t param = c.u32();
  const std::uint16_t labelLen = c.u16();
  const std::uint16_t protoLen = c.u16();
  const zaklad::Pohled label = c.bajty(labelLen);
  const zaklad::Pohled protocol = c.bajty(protoLen);
  // One check covers all the reads since the type byte: with a 7-byte label and a 1-byte protocol,
  // 12 + 7 + 1 = 20 bytes pass and 19 fail.
  if (!c.ok()) return zaklad::selhani("zkrácené otevření kanálu DCEP");
  DcepMessage m;
  m.label.assign(label.begin(), label.end());
  m.init.protocol.assign(protocol.begin(), protocol.end());
  m.init.ordered = (channelType & kUnorderedBit) == 0;
  // Capped before narrowing: 70000 becomes 65535, where a bare cast would give 4464.
  const auto clamped = static_cast<std::uint16_t>(std::min<std::uint32_t>(param, 65535));
  if ((channelType & 0x7f) == kRexmit) m.init.maxRetransmits = clamped;
  if ((channelType & 0x7f) == kTimed) m.init.maxPacketLifeTime = clamped;
  return m;
}

zaklad::Bajty packDcepOpen(const std::string& label, const DataChannelInit& init) {
  std::uint8_t type = kReliable;
  std::uint32_t param = 0;
  // If both limits are set, the retransmission count wins and the lifetime is not sent.
  if (init.maxRetransmits) {
    type = kRexmit;
    param = *init.maxRetransmits;
  } else if (init.maxPacketLifeTime) {
    type = kTimed;
    param = *init.maxPacketLifeTime;
  }
  if (!init.ordered) type |= kUnorderedBit;
  zaklad::Bajty m;
  m.reserve(kOpenHeader + label.size() + init.protocol.size());
  zaklad::Zapisovac z(m);
  z.u8(static_cast<std::uint8_t>(DcepType::open)).u8(type).u16(0).u32(param);
  z.u16(static_cast<std::uint16_t>(label.size())).u16(static_cast<std::uint16_t>(init.protocol.size()));
  z.text(label).text(init.protocol);
  return m;
}

zaklad::Bajty packDcepAck() { return {static_cast<std::uint8_t>(DcepType::ack)}; }

}  // namespace webrtc
