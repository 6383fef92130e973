#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/okno.hpp"

#include <gtest/gtest.h>

#include "prenos/zpravy.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "prikazy/soubory/zkousky_test.hpp"

using namespace std::chrono_literals;

namespace prikazy {
namespace {

using testy::pockej;
using testy::Zapisy;

TEST(SluzbaSouboru, OdebranePravoZastaviPrenosAZavreKanal) {
  Zapisy z;
  KanalSouboru k;
  NastavSmiSoubory(false);
  prijmiKanalSouboru(k.uStroje, true, z.log);
  EXPECT_TRUE(SmiSoubory());
  VratPravoSouboru(z.log);  // already allowed: no line
  EXPECT_TRUE(z.radky().empty());

  OdeberPravoSouboru(z.log);
  EXPECT_FALSE(SmiSoubory());
  ASSERT_TRUE(pockej([&] { return k.doslo.closed(); }));
  const auto zpravy = k.zpravy();
  ASSERT_EQ(zpravy.size(), 2u);
  EXPECT_EQ(prenos::RozbalRizeni(zpravy[0]), prenos::RizeniZrusit);
  EXPECT_EQ(prenos::RozbalSelhani(zpravy[1]), "zákazník přenos souborů vypnul");
  EXPECT_EQ(z.radky(), std::vector<std::string>{
                           "soubory: zákazník přenos souborů vypnul — přenos se zastavuje a rozepsané se maže"});

  // No channel any more: taking the right again only clears the flag; giving it back says so once.
  z.vymaz();
  OdeberPravoSouboru(z.log);
  VratPravoSouboru(z.log);
  VratPravoSouboru(z.log);
  EXPECT_TRUE(SmiSoubory());
  EXPECT_EQ(z.radky(), std::vector<std::string>{"soubory: zákazník přenos souborů zase povolil"});
}

TEST(SluzbaSouboru, NepovolenyKanalSeZavre) {
  Zapisy z;
  KanalSouboru k;
  NastavSmiSoubory(true);
  prijmiKanalSouboru(k.uStroje, false, z.log);
  EXPECT_FALSE(SmiSoubory());
  ASSERT_TRUE(pockej([&] { return k.doslo.closed(); }));
  EXPECT_TRUE(k.zpravy().empty());
  EXPECT_EQ(z.radky(), std::vector<std::string>{"soubory: zákazník přenos souborů nepovolil — kanál se zavírá"});
  // It never became the current channel: a later withdrawal has nothing to tell.
  z.vymaz();
  OdeberPravoSouboru(z.log);
  EXPECT_TRUE(z.radky().empty());
}

// The association's round trip is read again only after 5 ms.
TEST(SluzbaSouboru, OdezvaSpojeniSeCteNejvysJednouZaPetMilisekund) {
  KanalSouboru k;
  OdezvaSpojeni o;
  const zaklad::Okamzik t = zaklad::Okamzik{} + 1000h;
  EXPECT_EQ(o.Ted(*k.uStroje, t), k.uStroje->sctpRoundTripTime().value_or(0ns));
  EXPECT_EQ(o.kdy, t);
  o.odezva = 7ms;  // what the cache holds is what comes back
  EXPECT_EQ(o.Ted(*k.uStroje, t + 4'999'999ns), 7ms);
  EXPECT_EQ(o.kdy, t);
  k.stroj->close();
  EXPECT_EQ(o.Ted(*k.uStroje, t + 5ms), 0ns);  // re-read: no association any more
  EXPECT_EQ(o.kdy, t + 5ms);
}

}  // namespace
}  // namespace prikazy
