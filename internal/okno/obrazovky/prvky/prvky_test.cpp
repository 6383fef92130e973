// The shared widgets, laid out on the recording canvas (fixed character widths) and drawn into
// images for the pixels that matter.
#include "okno/obrazovky/prvky/prvky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/prvky/nabidka.hpp"
#include "okno/obrazovky/prvky/prvky_test.hpp"
#include "platno/zaznam_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

// Slot 1 (14 units) on the recording canvas: every character, "…" and spaces too, is 7 wide.
TEST(ZkratText, NejdelsiZacatekKteryVejdeSTrojteckou) {
  struct Pripad {
    std::string zdroj;
    float mez;
    std::size_t jednotek;
    std::string vysledek;
  };
  const Pripad pripady[] = {
      {"abcdef", 42, 96, "abcdef"},
      {"abcdefghij", 35, 96, "abcd…"},
      {std::string(30, 'x'), 1, 96, "x…"},  // nothing fits: the first character stays
      {"W", 0, 96, "W"},                    // fewer than two characters: never shortened
      {"čččččččččč", 35, 96, "čččč…"},      // characters, not bytes
      {"ab   ", 21, 96, "ab…"},             // trailing spaces count in the width
      {"abcdef", 1000, 4, "abc"},           // a buffer of 4 units holds 3
      {"😀😀", 1000, 4, "😀"},                 // a surrogate pair is never split
      {"", 0, 96, ""},
  };
  Zaznam p;
  for (const auto& c : pripady)
    EXPECT_EQ(zkratText(p, c.zdroj, format(slot::Text14), c.mez, c.jednotek), c.vysledek) << c.zdroj << " / " << c.mez;
}

TEST(SpojRadky, PrvniNeprazdneRadkyADvojiMezera) {
  struct Pripad {
    std::string text;
    int n;
    std::size_t jednotek;
    std::string vysledek;
    int vynechano;
  };
  const Pripad pripady[] = {
      {"a\n\nb\nc", 2, 256, "a  b", 1},
      {"a\n\nb\nc\n", 9, 256, "a  b  c", 0},
      {"a\nb", 0, 256, "", 2},
      {std::string(100, 'y') + "\nz", 2, 256, std::string(95, 'y') + "  z", 0},
      {"ěěě\nššš", 2, 7, "ěěě  š", 0},  // the output size cuts the joined text
      {"", 3, 256, "", 0},
  };
  for (const auto& c : pripady) {
    std::string v = "staré";
    EXPECT_EQ(kresleniSpojRadky(c.text, c.n, c.jednotek, v), c.vynechano) << c.text;
    EXPECT_EQ(v, c.vysledek) << c.text;
  }
}

using Prvky = NaZaznamu;

// The chip is its label's width plus 39, registered under its id; its fill and label colours follow
// selection, hover and the open menu in both looks.
TEST_F(Prvky, CipSirkaRegistraceABarvy) {
  struct Pripad {
    const char* jmeno;
    bool tmavy, vybrano, najety, otevreny;
    std::uint32_t vypln, ramecek, popisek;
  };
  const Pripad pripady[] = {
      {"světlý", false, false, false, false, 0xF2F6FB, 0xD8E2EE, 0x0C1420},
      {"tmavý", true, false, false, false, 0x070C14, 0x141B26, 0xF2F6FB},
      {"tmavý najetý", true, false, true, false, 0x0C121C, 0x141B26, 0xF2F6FB},
      {"tmavý otevřený", true, false, false, true, 0x0C121C, 0x141B26, 0xF2F6FB},
      {"tmavý vybraný", true, true, true, false, 0x122A47, 0x1E7BE8, 0x3FC3FF},
      {"světlý vybraný", false, true, false, false, 0xEAF2FB, 0x1E7BE8, 0x1E7BE8},
  };
  constexpr int Id = idy::CipKvality;
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->obrazovka = c.tmavy ? obrazovka::Technik : obrazovka::Domov;
    s->kotvaNabidky = c.otevreny ? Id : 0;
    s->obdelnikKotvy = {};
    s->meritko = 1, s->posunX = s->posunY = 0;
    z.zacniKresleni();
    if (c.najety) z.zaregistruj(Id, {100, 185, 150, 215});
    z.kresleniNastavNad(120, 200, false, false);
    p.tahy.clear();
    const float prava = kresliCip(k, 100, 200, "Vysoká", c.vybrano, Id);
    EXPECT_FLOAT_EQ(prava, 100 + 6 * 6 + 39);  // slot 10: 12 units, 6 per character
    const auto& sloty = z.hlavni().sloty[Id];
    EXPECT_EQ(sloty.vlevo, 100);
    EXPECT_EQ(sloty.nahore, 185);
    EXPECT_EQ(sloty.vpravo, prava);
    EXPECT_EQ(sloty.dole, 215);
    EXPECT_EQ(s->obdelnikKotvy.vpravo, c.otevreny ? prava : 0) << "the anchor rectangle only while its menu is open";
    ASSERT_GE(p.tahy.size(), 4u);
    EXPECT_EQ(p.tahy[0].barva, rgb(c.vypln));
    EXPECT_EQ(p.tahy[0].polomer, 7);
    EXPECT_EQ(p.tahy[1].barva, rgb(c.ramecek));
    const auto* popisek = p.najdiText("Vysoká");
    ASSERT_NE(popisek, nullptr);
    EXPECT_EQ(popisek->barva, rgb(c.popisek));
    EXPECT_EQ(popisek->obd, (platno::Obd{112, 185, prava - 18, 215}));
    const auto* znacka = p.najdiText("▾");
    ASSERT_NE(znacka, nullptr);
    EXPECT_EQ(znacka->barva, rgb(c.tmavy ? 0x6B7C92 : 0x7C8CA0));
  }
}

// The page-size menu of a pager, which sits at a list's foot, opens upward: its four sizes lie
// above the chip, where the window still shows them.
TEST_F(Prvky, NabidkaStrankovaniNahoru) {
  s->obrazovka = obrazovka::Technik;
  s->meritko = 1, s->posunX = s->posunY = 0;
  s->sirkaObsahu = 1000;
  s->kresleniOtevriNabidku(StrankovaniStroju.cip);
  z.zacniKresleni();
  kresliStrankovani(k, 20, 640, 900, 35, 50, 1, 0, "strojů", StrankovaniStroju);
  ASSERT_EQ(s->pocetPolozekNabidky, 4);
  const Obdelnik cip = z.hlavni().sloty[StrankovaniStroju.cip];
  const Obdelnik m = kresleniRozmerNabidky(*s, p).obdelnik;
  EXPECT_LE(m.dole, cip.nahore);
  EXPECT_GE(m.nahore, 12);
}

// Eight dots clockwise from the top, the one at the phase opaque and the one before it faintest.
TEST_F(Prvky, CekaniOsmTecekOdFaze) {
  for (const int faze : {0, 3, 7}) {
    p.tahy.clear();
    kresliCekani(k, 230, 268, faze == 3 ? "Připojuji…" : "", faze);
    std::vector<Zaznam::Tah> tecky;
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Kruh) tecky.push_back(t);
    ASSERT_EQ(tecky.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      const double uhel = i * M_PI / 4 - M_PI / 2;
      EXPECT_NEAR((tecky[i].obd.l + tecky[i].obd.r) / 2, 230 + 34 * std::cos(uhel), 1e-3);
      EXPECT_NEAR((tecky[i].obd.t + tecky[i].obd.b) / 2, 268 + 34 * std::sin(uhel), 1e-3);
      EXPECT_FLOAT_EQ(tecky[i].polomer, 5.5f);
      EXPECT_EQ(tecky[i].barva, rgb(0x1E7BE8));
    }
    EXPECT_FLOAT_EQ(tecky[faze].pruhlednost, 1.0f);
    EXPECT_FLOAT_EQ(tecky[(faze + 7) % 8].pruhlednost, 0.15f + 0.85f / 8);
    const auto* popisek = p.najdiText("Připojuji…");
    EXPECT_EQ(popisek != nullptr, faze == 3);
    if (popisek) {
      EXPECT_EQ(popisek->obd, (platno::Obd{-70, 320, 530, 350}));
      EXPECT_EQ(popisek->barva, rgb(0x4C5B6C));
      EXPECT_EQ(popisek->pruhlednost, 1) << "the dots' opacity does not leak into the caption";
    }
  }
}

// The caption buttons' glyphs are paths drawn at the design point, whatever fonts are installed.
TEST(Ikony, ZnakySlotuIkonJsouCesty) {
  zaklad::FalesneHodiny hodiny;
  StavKresleni s(hodiny);
  Zasahy z(s);
  for (const char* znak : {"\uE921", "\uE922", "\uE923", "\uE8BB"}) {
    SCOPED_TRACE(znak);
    platno::Obraz o(90, 60);
    o.platno().vymaz({0, 0, 0});
    o.platno().transformace(1.5f, 10, 6);
    Snimek k{s, z, o.platno()};
    kresliText(k, znak, slot::Ikony, {0, 0, 40, 30}, 0xFFFFFF, platno::Zarovnani::NaStred);
    int inkoust = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 90; ++x) inkoust += o.pixel(x, y).r > 100;
    EXPECT_GT(inkoust, 8);
    // Everything within the 10-unit square round the box's centre (20.5, 15.5) → (40.75, 29.25) px.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 90; ++x)
        if (o.pixel(x, y).r > 100) {
          EXPECT_NEAR(x, 40.75, 9) << y;
          EXPECT_NEAR(y, 29.25, 9) << x;
        }
  }
  Zaznam p;
  Snimek k{s, z, p};
  kresliText(k, "\uE8BB", slot::Ikony, {0, 0, 40, 30}, 0xFFFFFF);
  kresliText(k, "x", slot::Ikony, {0, 0, 40, 30}, 0xFFFFFF);
  ASSERT_EQ(p.tahy.size(), 2u);
  EXPECT_EQ(p.tahy[0].druh, Zaznam::Druh::TahCesty);
  EXPECT_EQ(p.tahy[1].druh, Zaznam::Druh::Text) << "other characters of the slot stay text";
}

}  // namespace
}  // namespace okno
