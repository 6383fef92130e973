// The two ends meet through the signalling service and through a shared folder, connect, and
// talk on all five channels.
#include <gtest/gtest.h>

#include "prenos/rozpad.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/spolecne/pomoc_test.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"

namespace {

using namespace std::chrono_literals;
using namespace prikazy::test;

// The ways the two descriptions can travel; the test body runs once for each.
enum class Vymena { Sluzba, Slozka };

class Setkani : public testing::TestWithParam<Vymena> {
 protected:
  static void SetUpTestSuite() { testy::duverujTestoveCA(); }
  // Each call makes a new object, so the two ends share no instance in memory: they meet only
  // through the folder, or through the service under the same session name and key.
  std::shared_ptr<signalizace::Seznameni> vymena() {
    if (GetParam() == Vymena::Slozka) return std::make_shared<signalizace::Soubory>(slozka / "seznameni");
    return std::make_shared<signalizace::Sluzba>(sluzba.adresa(), "relace-7", "klic-7");
  }
  // Takes the relay variable out of the environment while the fixture lives, so a setting on the
  // developer's machine has no part in the run.
  testy::Promenna bezTurn{"VORLANEX_TURN", std::nullopt};
  testy::DocasnaSlozka slozka;
  testy::SignalizacniSluzba sluzba;
};

TEST_P(Setkani, PetKanalu) {
  sluzba.prijimejKlic("klic-7");
  Strana vysilac(bezServeru()), prijemce(bezServeru());
  // The transmitter's channels, then the receiver's (made before its answer, as the receiver does).
  vysilac.pridej(*prenos::ZalozKanalObrazu(*vysilac.pc));
  vysilac.pridej(*prenos::ZalozKanalZvuku(*vysilac.pc));
  prijemce.pridej(*prijemce.pc->createDataChannel(std::string(prenos::KanalOvladani)));
  prijemce.pridej(*prijemce.pc->createDataChannel(std::string(prenos::KanalSouboru)));
  prijemce.pridej(*prijemce.pc->createDataChannel(std::string(prenos::KanalPulzu)));
  auto s = seznam(vysilac, vymena(), prijemce, vymena());
  ASSERT_TRUE(s) << s.error().text();
  // Compared crosswise: what one end kept of its peer must match the description the other end
  // holds as its own.
  EXPECT_TRUE(prenos::TenSamyProtejsek(s->vysilac->otisk, prijemce.pc->localDescription()->sdp));
  EXPECT_TRUE(prenos::TenSamyProtejsek(s->prijemce->otisk, vysilac.pc->localDescription()->sdp));
  if (GetParam() == Vymena::Sluzba) {
    // Requests can be looked up only when the service carried the exchange; the folder run goes
    // past it.
    EXPECT_FALSE(sluzba.pozadavky("PUT", "/vymena/relace-7/nabidka").empty());
    EXPECT_FALSE(sluzba.pozadavky("PUT", "/vymena/relace-7/odpoved").empty());
  }

  // Machine to technician: a frame and a sound batch.
  const zaklad::Bajty snimek = prenos::Zabal(0, 1, true, zaklad::Bajty(1000, 7));
  const zaklad::Bajty zvuk = prenos::ZabalDavkuZvuku(1, zaklad::Bajty(1920, 3));
  for (const auto& [kanal, zprava] : {std::pair{prenos::KanalObrazu, snimek}, std::pair{prenos::KanalZvuku, zvuk}}) {
    SCOPED_TRACE(kanal);
    auto k = vysilac.kanal(std::string(kanal));
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->send(zprava));
    // The message must arrive whole and unchanged, on the channel it was sent on.
    EXPECT_EQ(prijemce.prijato(std::string(kanal), 1), std::vector<zaklad::Bajty>{zprava});
  }
  // Both ways on the receiver's three.
  for (const auto kanal : {prenos::KanalOvladani, prenos::KanalSouboru, prenos::KanalPulzu}) {
    SCOPED_TRACE(kanal);
    const zaklad::Bajty tam =
        kanal == prenos::KanalPulzu ? prenos::ZabalPulz(123456789) : zaklad::Bajty{'S', 'R', 0, 3};
    const zaklad::Bajty zpet = zaklad::Bajty{'Z', 'P', 1};
    auto k = prijemce.kanal(std::string(kanal));
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->send(tam));
    EXPECT_EQ(vysilac.prijato(std::string(kanal), 1), std::vector<zaklad::Bajty>{tam});
    // The transmitter did not create this channel, so finding it here shows that the receiver's
    // channel was announced over the connection and kept under its name.
    auto u = vysilac.kanal(std::string(kanal));
    ASSERT_TRUE(u);
    ASSERT_TRUE(u->send(zpet));
    EXPECT_EQ(prijemce.prijato(std::string(kanal), 1), std::vector<zaklad::Bajty>{zpet});
  }
  // The word means "direct": the two ends are expected to reach each other without a relay.
  EXPECT_EQ(prenos::KratkaCesta(*vysilac.pc), "přímé");
}

// The last argument names the runs, so one of them is listed as Vymeny/Setkani.PetKanalu/Sluzba.
INSTANTIATE_TEST_SUITE_P(Vymeny, Setkani, testing::Values(Vymena::Sluzba, Vymena::Slozka),
                         [](const auto& i) { return i.param == Vymena::Sluzba ? "Sluzba" : "Slozka"; });

}  // namespace
