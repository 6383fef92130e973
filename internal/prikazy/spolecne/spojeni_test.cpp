#include "prikazy/spolecne/spojeni.hpp"

#include <gtest/gtest.h>

#include "testy/prostredi.hpp"

namespace {

TEST(NastaveniSpojeni, VychoziSPrepinaci) {
  testy::Promenna turn("VORLANEX_TURN", "turn:127.0.0.1:3478, nesmysl");
  testy::Promenna uzivatel("VORLANEX_TURN_UZIVATEL", "technik");
  testy::Promenna heslo("VORLANEX_TURN_HESLO", "heslo");
  for (bool ipv4 : {false, true}) {
    for (bool relay : {false, true}) {
      const auto n = prikazy::nastaveniSpojeni(ipv4, relay);
      EXPECT_EQ(n.JenIPv4, ipv4);
      EXPECT_EQ(n.JenRelay, relay);
      EXPECT_EQ(n.Stun, prenos::StunNasazeni());
      EXPECT_EQ(n.Turn, (std::vector<prenos::TurnServer>{{"turn:127.0.0.1:3478", "technik", "heslo"}}));
      EXPECT_TRUE(n.Ice.Adresy.empty()) << "sezení sbírá na všech rozhraních";
    }
  }
}

}  // namespace
