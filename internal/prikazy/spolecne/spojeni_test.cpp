#include "prikazy/spolecne/spojeni.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "adresa/adresa.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

namespace {

// A deployment names its STUN servers in the environment (the service's unit puts the file's lines
// there) or in the deployment file (the application, a user's transmitter); invalid and non-STUN
// entries are passed over, named in the log with the variable's source, and a list that names none
// keeps the build's.
TEST(NastaveniSpojeni, StunZNasazeni) {
  testy::DocasnaSlozka slozka;
  const std::string soubor = slozka / "vorlanex";
  adresa::NastavSouborNasazeni(soubor);
  struct Obnov {
    ~Obnov() { adresa::NastavSouborNasazeni(""); }
  } obnov;
  testy::Promenna stun("VORLANEX_STUN", std::nullopt);
  EXPECT_EQ(prikazy::nastaveniSpojeni(false, false).Stun, prenos::StunNasazeni());

  testy::ZachytLogu log;
  std::ofstream(soubor) << "# servery\nVORLANEX_SLUZBA=https://podpora.test/seznameni\n"
                           "VORLANEX_STUN=\"stun:stun1.podpora.test:19302, stun:stun2.podpora.test:3478\"\n";
  EXPECT_EQ(prikazy::nastaveniSpojeni(false, true).Stun,
            (std::vector<std::string>{"stun:stun1.podpora.test:19302", "stun:stun2.podpora.test:3478"}));
  EXPECT_EQ(log.radky(), std::vector<std::string>{});
  {
    testy::Promenna zProstredi("VORLANEX_STUN", "stun:127.0.0.1:3478 turn:127.0.0.1:3478 nesmysl::");
    EXPECT_EQ(prikazy::nastaveniSpojeni(false, false).Stun, std::vector<std::string>{"stun:127.0.0.1:3478"});
  }
  std::ofstream(soubor) << "VORLANEX_STUN=stun1.podpora.test:19302\n";
  EXPECT_EQ(prikazy::nastaveniSpojeni(false, false).Stun, prenos::StunNasazeni());
  const auto radky = log.radky();
  ASSERT_EQ(radky.size(), 2u) << testing::PrintToString(radky);
  EXPECT_TRUE(
      radky[0].starts_with("⚠ VORLANEX_STUN z prostředí: vynechané adresy STUN: turn:127.0.0.1:3478 (není "
                           "STUN); nesmysl:: ("))
      << radky[0];
  EXPECT_TRUE(
      radky[1].starts_with("⚠ VORLANEX_STUN v " + soubor + ": vynechané adresy STUN: stun1.podpora.test:19302 ("))
      << radky[1];
}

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
