/*
 * Checks the packet bytes and the exact Czech error texts without sending anything: the Posli
 * calls here fail before a socket is opened. Expected packets come from a separate small builder,
 * so a mistake in Paket does not repeat itself in the expectation.
 */
#include <gtest/gtest.h>

#include "probuzeni/probuzeni.hpp"

namespace {

zaklad::Bajty ocekavany(std::initializer_list<std::uint8_t> mac) {
  zaklad::Bajty p(6, 0xFF);
  for (int i = 0; i < 16; ++i) p.insert(p.end(), mac);
  return p;
}

}  // namespace

TEST(Paket, ZapisyAdresyDavajiStejnyPaket) {
  const auto cil = ocekavany({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  ASSERT_EQ(cil.size(), 102u);
  // The third notation mixes upper and lower case and has blanks and a newline around it, which
  // Paket must trim before parsing.
  for (const char* zapis : {"AA-BB-CC-DD-EE-FF", "aa:bb:cc:dd:ee:ff", "  aa:BB:cc:DD:ee:FF\n", "aabb.ccdd.eeff"}) {
    auto p = probuzeni::Paket(zapis);
    ASSERT_TRUE(p) << zapis << ": " << p.error().text();
    EXPECT_EQ(*p, cil) << zapis;
  }
}

TEST(Paket, OdmitnuteAdresy) {
  struct Pripad {
    const char* mac;
    const char* chyba;
  };
  // The first three are well formed but too long for a packet, so the error gives their size. The
  // rest fail in ctiMac and are quoted: "aa:bb:cc:dd:ee" has the minimum 14 characters but makes
  // (14 + 1) / 3 = 5 bytes, and "aabbccddeeff" has only 12 characters.
  const Pripad pripady[] = {
      {"aa:bb:cc:dd:ee:ff:00:11", "fyzická adresa má 8 bajtů, magický paket umí jen šestibajtové"},
      {"aabb.ccdd.eeff.0011", "fyzická adresa má 8 bajtů, magický paket umí jen šestibajtové"},
      {"00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01",
       "fyzická adresa má 20 bajtů, magický paket umí jen šestibajtové"},
      {"aa:bb:cc:dd:ee", "fyzická adresa \"aa:bb:cc:dd:ee\" se nedá přečíst: neplatný zápis fyzické adresy"},
      {"aa:bb-cc:dd:ee:ff", "fyzická adresa \"aa:bb-cc:dd:ee:ff\" se nedá přečíst: neplatný zápis fyzické adresy"},
      {"aa:bb:cc:dd:ee:fg", "fyzická adresa \"aa:bb:cc:dd:ee:fg\" se nedá přečíst: neplatný zápis fyzické adresy"},
      {"aabbccddeeff", "fyzická adresa \"aabbccddeeff\" se nedá přečíst: neplatný zápis fyzické adresy"},
      {"", "fyzická adresa \"\" se nedá přečíst: neplatný zápis fyzické adresy"},
  };
  for (const auto& p : pripady) {
    auto r = probuzeni::Paket(p.mac);
    ASSERT_FALSE(r) << p.mac;
    EXPECT_EQ(r.error().text(), p.chyba);
  }
}

TEST(Posli, ChybnyCilNeboAdresa) {
  // The MAC is good, so the failure comes from the target: 300 does not fit in one byte of an IPv4
  // address, and the text is not IPv6 either.
  auto r = probuzeni::Posli("aa:bb:cc:dd:ee:ff", "192.168.1.300");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "všesměrová adresa \"192.168.1.300\" není adresa");
  // The packet is built first: a bad MAC wins over a bad address.
  r = probuzeni::Posli("aa:bb", "nic");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "fyzická adresa \"aa:bb\" se nedá přečíst: neplatný zápis fyzické adresy");
}
