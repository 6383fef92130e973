// Waking a neighbour from the waiting room's instruction, in a network of the test's own: only the
// directed broadcast address of this machine's own subnet gets the packet.
#include <gtest/gtest.h>

#include <algorithm>

#include "prikazy/sluzba/sluzba_stroj.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"

namespace {

TEST(ProbuzeniSouseda, JenVeVlastniSiti) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::ZachytLogu log;
  auto obsahuje = [&](std::string_view kus) {
    const auto r = log.radky();
    return std::ranges::any_of(r, [&](const std::string& s) { return s.find(kus) != std::string::npos; });
  };
  // Without a network of its own the machine sends nothing.
  prikazy::probudSouseda("aa:bb:cc:dd:ee:ff", "192.0.2.255");
  EXPECT_TRUE(obsahuje("probuzení: vlastní síť nejde zjistit: "));

  ASSERT_TRUE(testy::vethPar("vw", "192.0.2.5/24"));
  ASSERT_EQ(testy::spustPrikaz({"ip", "route", "add", "default", "via", "192.0.2.1", "dev", "vw0"}), 0);

  prikazy::probudSouseda("aa:bb:cc:dd:ee:ff", "192.0.2.255");
  EXPECT_TRUE(obsahuje("probuzení: paket pro aa:bb:cc:dd:ee:ff poslán na 192.0.2.255"));
  for (const char* cizi : {"198.51.100.255", "192.0.2.7", "255.255.255.255"}) {
    prikazy::probudSouseda("aa:bb:cc:dd:ee:ff", cizi);
    EXPECT_TRUE(obsahuje(std::string("probuzení: cíl \"") + cizi + "\" neleží v mé síti 192.0.2.0/24 — neposílám"))
        << cizi;
  }
  prikazy::probudSouseda("aa:bb:cc", "192.0.2.255");
  EXPECT_TRUE(obsahuje("probuzení: paket pro \"aa:bb:cc\" se nepodařilo poslat: "));
}

}  // namespace
