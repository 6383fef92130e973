#include "webrtc/crc32c.hpp"

#include <gtest/gtest.h>
#include <usrsctp.h>

#include <cstring>
#include <random>
#include <string_view>

namespace webrtc {
namespace {

using zaklad::Bajty;

Bajty opakuj(std::uint8_t b, std::size_t n) { return Bajty(n, b); }

// The test values of RFC 3720 (B.4) and the usual check value.
TEST(Crc32c, KnownValues) {
  Bajty vzestupne(32);
  for (std::size_t i = 0; i < 32; ++i) vzestupne[i] = static_cast<std::uint8_t>(i);
  Bajty sestupne(32);
  for (std::size_t i = 0; i < 32; ++i) sestupne[i] = static_cast<std::uint8_t>(31 - i);
  struct Pripad {
    Bajty data;
    std::uint32_t crc;
  };
  const Pripad pripady[] = {
      {{}, 0x00000000u},
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xE3069283u},
      {opakuj(0x00, 32), 0x8A9136AAu},
      {opakuj(0xff, 32), 0x62A8AB43u},
      {vzestupne, 0x46DD794Eu},
      {sestupne, 0x113FDB5Cu},
  };
  for (const auto& p : pripady) EXPECT_EQ(crc32c(p.data), p.crc) << p.data.size() << " B";
}

// Packets of every length a path MTU allows, at odd offsets: the checksum we write is the one
// usrsctp's own code computes, and one changed bit anywhere (the checksum too) makes it invalid.
TEST(Crc32c, SctpChecksumMatchesTheStackAndCatchesAFlippedBit) {
  std::mt19937 rng(7);
  Bajty buf(1300 + 3);
  for (std::size_t delka = 12; delka <= 1300; delka += delka < 40 ? 1 : 37) {
    for (std::size_t posun : {0u, 1u, 3u}) {
      for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
      std::span<std::uint8_t> paket(buf.data() + posun, delka);
      zapisSctpChecksum(paket);
      ASSERT_TRUE(sctpChecksumPlati(paket)) << delka;

      Bajty kopie(paket.begin(), paket.end());
      std::memset(kopie.data() + 8, 0, 4);
      const std::uint32_t zasobnik = usrsctp_crc32c(kopie.data(), kopie.size());
      std::memcpy(kopie.data() + 8, &zasobnik, 4);
      ASSERT_TRUE(std::equal(kopie.begin(), kopie.end(), paket.begin())) << delka << " B od " << posun;

      const std::size_t bit = rng() % (delka * 8);
      paket[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(sctpChecksumPlati(paket)) << delka << " B, bit " << bit;
    }
  }
  EXPECT_FALSE(sctpChecksumPlati(Bajty(11, 0)));
}

}  // namespace
}  // namespace webrtc
