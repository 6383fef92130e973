// The pager of the console lists and the console switch, on the recording canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/prvky/konzole_test.hpp"

namespace okno {
namespace {

// At x 0, y 100 (centre line 120), 800 wide: the chip starts after "Na stránce" (60) + 10; every
// page button is 30 wide, five of them make the buttons start at 800 − (68 + 5 · 34) = 562.
TEST_F(PrvkyKonzole, StrankovaniStranyATlacitka) {
  struct Pripad {
    const char* jmeno;
    int stran, strana;
    std::vector<std::string> texty;
    int prvni;  // first page shown; -1: the field is left alone
    std::vector<int> registrovano, neregistrovano;
  };
  const Pripad pripady[] = {
      {"jedna strana", 1, 0, {"Na stránce", "20", "▾", "7 strojů"}, -1, {2917}, {2922, 2923, 2924}},
      {"3 strany",
       3,
       1,
       {"Na stránce", "20", "▾", "7 strojů", "‹", "1", "2", "3", "›"},
       0,
       {2922, 2923, 2924, 2926},
       {2925, 2927}},
      {"7 stran na první",
       7,
       0,
       {"Na stránce", "20", "▾", "7 strojů", "‹", "1", "2", "3", "4", "5", "›"},
       0,
       {2923, 2925, 2928},
       {2922, 2924}},
      {"7 stran na šesté",
       7,
       5,
       {"Na stránce", "20", "▾", "7 strojů", "‹", "3", "4", "5", "6", "7", "›"},
       2,
       {2917, 2922, 2923, 2924, 2925, 2926, 2928},
       {2927, 2929}},
      {"7 stran na poslední",
       7,
       6,
       {"Na stránce", "20", "▾", "7 strojů", "‹", "3", "4", "5", "6", "7", "›"},
       2,
       {2922, 2927},
       {2923, 2928}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    s->zacatekStranekStroju = -1;
    kresliStrankovani(k, 0, 100, 800, 7, 20, c.stran, c.strana, "strojů", StrankovaniStroju);
    EXPECT_EQ(p.texty(), c.texty);
    EXPECT_EQ(s->zacatekStranekStroju, c.prvni);
    for (int id : c.registrovano) EXPECT_TRUE(registrovano(id)) << id;
    for (int id : c.neregistrovano) EXPECT_FALSE(registrovano(id)) << id;
  }
  // Geometry of the five-button line (the last case).
  EXPECT_EQ(slot(2917).vlevo, 70);
  EXPECT_EQ(slot(2917).vpravo, 70 + 12 + 34);
  EXPECT_EQ(slot(2922).vlevo, 562);
  EXPECT_EQ(slot(2922).vpravo, 592);
  EXPECT_EQ(slot(2922).nahore, 106);
  EXPECT_EQ(text("›").obd.r, 796);
  EXPECT_EQ(text("7 strojů").obd, (platno::Obd{422, 108, 550, 132}));
  EXPECT_EQ(text("7 strojů").zarovnani, platno::Zarovnani::Vpravo);
  EXPECT_EQ(text("7").barva, rgb(0xFFFFFF)) << "the current page is filled";
  EXPECT_EQ(text("›").barva, rgb(0x5A6B80)) << "greyed on the last page";
}

// While the chip's menu is open the chip is the anchor and its four choices are the menu's rows;
// the sessions pager uses its own ids and first-page field.
TEST_F(PrvkyKonzole, StrankovaniNabidkaVelikostiARelace) {
  s->kresleniOtevriNabidku(idy::KotvaRelaciNaStranku);
  s->kresleniPridejPolozkuNabidky("stará", "", 1, false, false, "");
  kresliStrankovani(k, 0, 100, 800, 300, 50, 6, 3, "relací", StrankovaniRelaci);
  const Obdelnik& cip = slot(idy::KotvaRelaciNaStranku);
  EXPECT_EQ(s->obdelnikKotvy.vlevo, cip.vlevo);
  EXPECT_EQ(s->obdelnikKotvy.vpravo, cip.vpravo);
  EXPECT_EQ(tvary(Zaznam::Druh::Vypln, {cip.vlevo, cip.nahore, cip.vpravo, cip.dole}).at(0).barva, rgb(0x0C121C))
      << "an open chip keeps the hover fill";
  ASSERT_EQ(s->pocetPolozekNabidky, 4);
  const std::string velikosti[] = {"10", "20", "50", "100"};
  for (int i = 0; i < 4; ++i) {
    const auto& r = s->polozkyNabidky[static_cast<std::size_t>(i)];
    EXPECT_EQ(r.text.pohled(), velikosti[i]);
    EXPECT_EQ(r.id, 2899 + i);
    EXPECT_EQ(r.zaskrtnuto, i == 2);
    EXPECT_FALSE(r.zakazano);
  }
  EXPECT_EQ(s->prvniStranaRelaci, 1);
  for (int id : {2903, 2904, 2905, 2906, 2908, 2909}) EXPECT_TRUE(registrovano(id)) << id;
  EXPECT_FALSE(registrovano(2907)) << "page 4 is the current one";
  EXPECT_FALSE(registrovano(idy::KotvaStrojuNaStranku));
}

TEST_F(PrvkyKonzole, Prepinac) {
  struct Pripad {
    const char* jmeno;
    bool zapnuto, zakazano;
    std::uint32_t draha, knoflik;
    float stredX;
  };
  const Pripad pripady[] = {
      {"zapnutý", true, false, 0x1E7BE8, 0x070C14, 129},
      {"vypnutý", false, false, 0x141B26, 0x6B7C92, 111},
      {"zakázaný zapnutý", true, true, 0x141B26, 0x5A6B80, 129},
      {"zakázaný vypnutý", false, true, 0x141B26, 0x5A6B80, 111},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    kresliPrepinac(k, {100, 50, 140, 72}, c.zapnuto, c.zakazano, idy::AkceNastaveni(3));
    ASSERT_EQ(p.tahy.size(), 2u);
    EXPECT_EQ(p.tahy[0].barva, rgb(c.draha));
    EXPECT_EQ(p.tahy[0].polomer, 11);
    EXPECT_EQ(p.tahy[1].druh, Zaznam::Druh::Kruh);
    EXPECT_EQ(p.tahy[1].barva, rgb(c.knoflik));
    EXPECT_EQ(p.tahy[1].obd, (platno::Obd{c.stredX - 8, 53, c.stredX + 8, 69}));
    EXPECT_EQ(registrovano(idy::AkceNastaveni(3)), !c.zakazano);
  }
}

}  // namespace
}  // namespace okno
