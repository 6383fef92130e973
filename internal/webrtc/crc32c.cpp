/*
 * Computes CRC32c and applies it to the checksum field of SCTP packets. Everything goes through
 * one running step, which takes the SSE4.2 instruction when the processor has it and a table built
 * at compile time otherwise; both give the same value. Writing and checking a packet share one
 * calculation that reads the field as zero, so neither has to clear it first.
 */
#include "webrtc/crc32c.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace webrtc {

namespace {

constexpr std::size_t kSctpHlavicka = 12;
constexpr std::size_t kPoleChecksum = 8;

// Reflected polynomial 0x1EDC6F41.
constexpr std::array<std::uint32_t, 256> kCrcTabulka = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // Example: entry 128 shifts down to 1 in seven rounds, and the eighth turns it into
    // 0x82F63B78.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0x82F63B78u : 0u);
    t[i] = c;
  }
  return t;
}();

std::uint32_t crcTabulkou(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  while (n--) c = kCrcTabulka[(c ^ *p++) & 0xff] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
// The target attribute allows SSE4.2 in this function alone, so call it only after kMaInstrukci
// has been checked.
__attribute__((target("sse4.2"))) std::uint32_t crcInstrukci(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  std::uint64_t c64 = c;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    c64 = _mm_crc32_u64(c64, v);
  }
  c = static_cast<std::uint32_t>(c64);
  for (; n > 0; --n) c = _mm_crc32_u8(c, *p++);
  return c;
}
const bool kMaInstrukci = __builtin_cpu_supports("sse4.2");
#endif

// Running value: no initial value, no final inversion.
std::uint32_t pokracuj(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
  if (kMaInstrukci) return crcInstrukci(c, p, n);
#endif
  return crcTabulkou(c, p, n);
}

// Needs at least 12 bytes, or the last length would wrap round; both callers check that first.
std::uint32_t sctpCrc(zaklad::Pohled p) {
  static constexpr std::uint8_t nuly[4] = {};
  std::uint32_t c = pokracuj(0xffffffffu, p.data(), kPoleChecksum);
  c = pokracuj(c, nuly, sizeof nuly);
  c = pokracuj(c, p.data() + kSctpHlavicka, p.size() - kSctpHlavicka);
  return ~c;
}

}  // namespace

std::uint32_t crc32c(zaklad::Pohled data) { return ~pokracuj(0xffffffffu, data.data(), data.size()); }

void zapisSctpChecksum(std::span<std::uint8_t> packet) {
  if (packet.size() < kSctpHlavicka) return;
  const std::uint32_t c = sctpCrc(packet);
  // A value of 0xE3069283 is stored as 83 92 06 E3.
  for (int i = 0; i < 4; ++i) packet[kPoleChecksum + i] = static_cast<std::uint8_t>(c >> (8 * i));
}

bool sctpChecksumPlati(zaklad::Pohled packet) {
  if (packet.size() < kSctpHlavicka) return false;
  const std::uint32_t c = sctpCrc(packet);
  for (int i = 0; i < 4; ++i)
    if (packet[kPoleChecksum + i] != static_cast<std::uint8_t>(c >> (8 * i))) return false;
  return true;
}

}  // namespace webrtc
