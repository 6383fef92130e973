// The installation hooks of this platform as the roles reach them.
#include "aplikace/usazeni.hpp"

#include <gtest/gtest.h>

#include "aplikace/zakaznik/sonda.hpp"
#include "sluzba/zkousky_test.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/proces.hpp"

namespace {

// `sluzba-nastav` sets the service up and opens no firewall port: an accept in a table of our own
// lifts no other table's drop, and the sessions need no inbound port.
TEST(SluzbaNastav, BezPravidelBrany) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  sluzba::TestovaciStroj m;
  aplikace::zapojInstalaci();
  const std::string data = m.slozka / "data";
  EXPECT_EQ(aplikace::nastavSluzbu({"-seznameni", "https://portal.test/seznameni", "-slozka", data}, data), 0);
  EXPECT_EQ(m.zapnuta(), "enabled");
  const auto sada = zaklad::spustSLimitem({"nft", "list", "ruleset"}, std::chrono::seconds(30));
  ASSERT_TRUE(sada && sada->kod == 0) << (sada ? sada->vystup : sada.error().text());
  EXPECT_EQ(sada->vystup.find("vorlanex"), std::string::npos) << sada->vystup;
  aplikace::nastavNastaveniSluzby({});
}

}  // namespace
