// CRC32c (Castagnoli), the checksum of every SCTP packet, with the processor's CRC32
// instruction where it has one: usrsctp's own table code took about 7 % of the sending thread.
#pragma once

#include <cstdint>
#include <span>

#include "zaklad/bajty.hpp"

namespace webrtc {

// Plain CRC32c of the bytes (initial value and final inversion included).
std::uint32_t crc32c(zaklad::Pohled data);

// The SCTP common header's checksum (RFC 9260 appendix A): CRC32c over the packet with the checksum
// field taken as zero, stored least significant byte first. A packet shorter than the header
// has none.
void zapisSctpChecksum(std::span<std::uint8_t> packet);
bool sctpChecksumPlati(zaklad::Pohled packet);

}  // namespace webrtc
