#include "aplikace/technik/probuzeni_stroje.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "aplikace/technik/pripojeni_zkousky_test.hpp"
#include "testy/cekani.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

portal::Stroj stroj(std::int64_t id, bool dostupny, bool probudim, bool relace = false) {
  portal::Stroj s;
  s.Id = id;
  s.Nazev = "Kancelář";
  s.Dostupny = dostupny;
  s.Probudim = probudim;
  if (relace) s.Relace = portal::RelaceStroje{.Technik = "Petr"};
  return s;
}

class ProbouzeniPortal : public PripojeniZkouska {
 protected:
  void SetUp() override {
    PripojeniZkouska::SetUp();
    odpovez("POST /api/aplikace/stroje/7/probudit", testy::Odpoved::json(R"({"budic":"Recepce"})"));
    nastavStroje({stroj(7, false, true)});
  }
  OknoProbouzeni okno() {
    OknoProbouzeni o;
    o.stav = [this](const std::string& t) { zapisStav(t); };
    o.nactiStroje = [this](bool hlasit) { (hlasit ? hlasene : tiche)++; };
    return o;
  }
  // Moves the clock once the wake-ups sleep (`spicich` of the clock, `tiche` the quiet reloads so
  // far), then waits for the quiet reloads to reach `tichych`.
  void posun(zaklad::Trvani d, int tichych, int spicich = 1) {
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, spicich));
    hodiny.posun(d);
    ASSERT_TRUE(testy::pockej([&] { return tiche >= tichych; }));
  }

  std::atomic<int> hlasene{0}, tiche{0};
  Probouzeni p{a, okno(), hodiny};
};

TEST_F(ProbouzeniPortal, KdoSeMaProbouzet) {
  struct Pripad {
    portal::Stroj s;
    bool ma;
  } pripady[] = {
      {stroj(1, false, true), true},
      {stroj(2, true, true), false},         // reachable
      {stroj(3, false, false), false},       // the portal cannot wake it
      {stroj(4, false, true, true), false},  // another technician's session
  };
  std::vector<portal::Stroj> stroje;
  for (const auto& c : pripady) stroje.push_back(c.s);
  nastavStroje(stroje);
  for (const auto& c : pripady) EXPECT_EQ(p.maSeProbudit(c.s.Id), c.ma) << c.s.Id;
  EXPECT_FALSE(p.maSeProbudit(99));
}

TEST_F(ProbouzeniPortal, ProbuzenyStrojUkonciSledovani) {
  std::jthread t([&](std::stop_token s) { p.probud(7, s); });
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  EXPECT_EQ(posledniStav(),
            "Probouzím — paket posílá Recepce. Stroj se ozve do minuty, pokud má probouzení po síti zapnuté.");
  EXPECT_EQ(hlasene, 1);
  const auto od = hodiny.ted();
  EXPECT_TRUE(seznamUkazujeProbouzeni(p, 7));
  EXPECT_EQ(p.probouzimOd(7, "Kancelář", false), od);
  for (int i = 1; i <= 8; ++i) posun(std::chrono::seconds(5), i);
  // The list's row building sees it answer at 40 s: the next round ends the loop.
  EXPECT_EQ(p.probouzimOd(7, "Kancelář", true), zaklad::Okamzik{});
  EXPECT_EQ(posledniStav(), "Kancelář se probudil a je k zastižení.");
  EXPECT_FALSE(seznamUkazujeProbouzeni(p, 7));
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(std::chrono::seconds(5));
  t.join();
  EXPECT_EQ(tiche, 8);
  EXPECT_EQ(p.probouzimOd(7, "Kancelář", true), zaklad::Okamzik{});
  EXPECT_EQ(stav().size(), 2U);
}

TEST_F(ProbouzeniPortal, BezOdezvyDoTriMinutSeVzda) {
  std::jthread t([&](std::stop_token s) { p.probud(7, s); });
  for (int i = 1; i <= 36; ++i) posun(std::chrono::seconds(5), i);
  t.join();
  EXPECT_FALSE(seznamUkazujeProbouzeni(p, 7));
  EXPECT_EQ(posledniStav(),
            "Stroj se do tří minut neozval — nejspíš nemá probouzení po síti zapnuté (BIOS, síťová "
            "karta, wake-on-lan v nastavení síťového rozhraní).");
  EXPECT_EQ(hlasene, 2);
  EXPECT_EQ(tiche, 36);
}

// Cancelled and opened again within the old round's sleep: the old loop must neither keep polling
// nor give the new wake-up up at its own three minutes.
TEST_F(ProbouzeniPortal, ZrusenePrvniKoloNeukonciDruhe) {
  std::jthread prvni([&](std::stop_token s) { p.probud(7, s); });
  posun(std::chrono::seconds(100), 1);
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  EXPECT_TRUE(p.zrusProbouzeni(7));
  EXPECT_EQ(posledniStav(), "Probouzení zrušeno.");
  EXPECT_FALSE(p.zrusProbouzeni(7));
  std::jthread druhe([&](std::stop_token s) { p.probud(7, s); });
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 2));
  const auto od = hodiny.ted();
  hodiny.posun(std::chrono::seconds(5));
  prvni.join();  // its round is over: it stops without a reload
  ASSERT_TRUE(testy::pockej([&] { return tiche >= 2; }));
  for (int i = 3; i <= 19; ++i) posun(std::chrono::seconds(5), i);  // past the first round's 180 s
  EXPECT_EQ(tiche, 19);
  EXPECT_TRUE(seznamUkazujeProbouzeni(p, 7));
  EXPECT_EQ(p.probouzimOd(7, "Kancelář", false), od);
  EXPECT_EQ(posledniStav().find("neozval"), std::string::npos);
  for (int i = 20; i <= 37; ++i) posun(std::chrono::seconds(5), i);
  druhe.join();
  EXPECT_FALSE(seznamUkazujeProbouzeni(p, 7));
  EXPECT_NE(posledniStav().find("Stroj se do tří minut neozval"), std::string::npos);
}

TEST_F(ProbouzeniPortal, OdmitnutiPortalu) {
  odpovez("POST /api/aplikace/stroje/7/probudit", testy::Odpoved::json(R"({"error":"žádný soused není online"})", 409));
  p.probud(7);
  EXPECT_EQ(stav(), std::vector<std::string>{"Probudit se nepodařilo: žádný soused není online"});
  EXPECT_FALSE(seznamUkazujeProbouzeni(p, 7));
  EXPECT_EQ(hlasene + tiche, 0);
}

}  // namespace
}  // namespace aplikace
