// The popup menu: geometry on the recording canvas, rows and their hit rectangles, and pixels of a
// real paint at a scale and offset.
#include "okno/obrazovky/prvky/nabidka.hpp"

#include <gtest/gtest.h>

#include <string>

#include "okno/stav/stav_test.hpp"
#include "platno/zaznam_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

struct Nabidka : SeStavem {
  Zasahy z{*s};
  Zaznam p;  // slot 1: 7 units a character
  void SetUp() override {
    SeStavem::SetUp();
    s->meritko = 1;
    s->sirkaObsahu = 460, s->vyskaObsahu = 508;
    s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
  }
  void radky(int n, const std::string& text = "Řádek", const std::string& napoveda = "") {
    for (int i = 0; i < n; ++i) s->kresleniPridejPolozkuNabidky(text, napoveda, 3000 + i, false, false, "");
  }
  Obdelnik geometrie() { return kresleniRozmerNabidky(*s, p).obdelnik; }
};

TEST_F(Nabidka, Geometrie) {
  struct Pripad {
    const char* jmeno;
    Obdelnik kotva;
    bool nahoru;
    float sirkaObsahu;
    int radku;
    std::string text, napoveda;
    Obdelnik cekam;
  };
  const Pripad pripady[] = {
      {"pod kotvou", {100, 40, 150, 70}, false, 460, 2, "Krátký", "", {100, 76, 300, 148}},
      {"u pravého okraje posunuta doleva", {400, 40, 450, 70}, false, 460, 1, "a", "", {248, 76, 448, 118}},
      {"nikdy levěji než 12", {100, 40, 150, 70}, false, 150, 1, "a", "", {12, 76, 212, 118}},
      {"nahoru", {100, 300, 150, 330}, true, 460, 2, "a", "", {100, 222, 300, 294}},
      {"nahoru u horního okraje", {100, 30, 150, 60}, true, 460, 2, "a", "", {100, 12, 300, 84}},
      // 30 characters: 210 + 12 + 28 + 6 = 256; with a hint 44 more
      {"širší podle textu", {20, 40, 50, 70}, false, 1000, 1, std::string(30, 'x'), "", {20, 76, 276, 118}},
      {"sloupec nápovědy", {20, 40, 50, 70}, false, 1000, 1, std::string(30, 'x'), "F1", {20, 76, 320, 118}},
      {"nejvýš 360", {20, 40, 50, 70}, false, 1000, 1, std::string(80, 'x'), "", {20, 76, 380, 118}},
      {"bez místa dole nahoru", {100, 400, 150, 430}, false, 460, 3, "a", "", {100, 292, 300, 394}},
      // 1512 units in a window of 508: the 13 rows that fit under the anchor, scrolled
      {"50 řádků posouvaných", {20, 40, 50, 70}, false, 1000, 50, "a", "", {20, 76, 220, 76 + 402}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniZavriNabidku();
    s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
    s->obdelnikKotvy = c.kotva;
    s->nabidkaNahoru = c.nahoru;
    s->sirkaObsahu = c.sirkaObsahu;
    radky(c.radku, c.text, c.napoveda);
    const auto g = kresleniRozmerNabidky(*s, p);
    EXPECT_EQ(g.obdelnik.vlevo, c.cekam.vlevo);
    EXPECT_EQ(g.obdelnik.nahore, c.cekam.nahore);
    EXPECT_EQ(g.obdelnik.vpravo, c.cekam.vpravo);
    EXPECT_EQ(g.obdelnik.dole, c.cekam.dole);
    EXPECT_EQ(g.sloupecNapovedy, c.napoveda.empty() ? 0 : 44);
  }
}

// Rows: rectangles into the hit table, the hovered enabled row highlighted, a disabled row never
// (its reason a tooltip), status glyphs alone in their colour only when a space follows.
TEST_F(Nabidka, RadkyZnackyNajetiAZakazane) {
  s->obrazovka = obrazovka::Technik;
  s->obdelnikKotvy = {100, 40, 150, 70};
  s->kresleniPridejPolozkuNabidky("✓ Hotovo", "", 3042, false, false, "");
  s->kresleniPridejPolozkuNabidky("✓Hotovo", "", 3043, false, false, "");
  s->kresleniPridejPolozkuNabidky("Nedostupné", "", 3044, false, true, "Technik nemá právo");
  s->kresleniPridejPolozkuNabidky("⚠ Zaškrtnuté", "F2", 3045, true, false, "");
  z.zacniKresleni();
  Snimek k{*s, z, p};
  kresliNabidku(k);
  // Rows at 76 + 6 + 30·i, 6 inside the menu's sides.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(z.radkyNabidky[i].id, 3042 + i);
    EXPECT_EQ(z.radkyNabidky[i].obdelnik.nahore, 82 + 30 * i);
    EXPECT_EQ(z.radkyNabidky[i].obdelnik.vlevo, 106);
    EXPECT_EQ(z.radkyNabidky[i].obdelnik.vpravo, 294);
  }
  // What a click over row 2 hits, through the table the painter wrote.
  EXPECT_EQ(z.kresleniCoJePod(150, 82 + 30 + 15), 3043);
  EXPECT_EQ(z.kresleniCoJePod(150, 250), idy::MimoNabidku);

  const auto* znak = p.najdiText("✓");
  ASSERT_NE(znak, nullptr);
  EXPECT_EQ(znak->barva, rgb(0x3EDCB4));
  EXPECT_EQ(znak->obd.l, 106 + 28);
  EXPECT_EQ(znak->obd.r, 106 + 28 + 7 + 6);
  const auto* slovo = p.najdiText("Hotovo");
  ASSERT_NE(slovo, nullptr);
  EXPECT_EQ(slovo->obd.l, 106 + 28 + 13);
  EXPECT_EQ(slovo->barva, rgb(0xF2F6FB));
  EXPECT_NE(p.najdiText("✓Hotovo"), nullptr) << "without the space the glyph stays in the text";
  EXPECT_EQ(p.najdiText("Nedostupné")->barva, rgb(0x5A6B80));
  EXPECT_EQ(p.najdiText("⚠")->barva, rgb(0xF0913C));
  EXPECT_EQ(p.najdiText("Zaškrtnuté")->barva, rgb(0x3FC3FF));
  EXPECT_EQ(p.najdiText("F2")->zarovnani, platno::Zarovnani::Vpravo);
  ASSERT_EQ(z.bublin, 1);
  EXPECT_EQ(z.bubliny[0].text, "Technik nemá právo");
  EXPECT_EQ(z.bubliny[0].obdelnik.nahore, 82 + 60);

  auto zvyrazneni = [&] {
    int n = 0;
    for (const auto& t : p.tahy) n += t.druh == Zaznam::Druh::Vypln && t.polomer == 6;
    return n;
  };
  EXPECT_EQ(zvyrazneni(), 0);
  for (const int radek : {2, 0}) {  // the disabled row, then the first
    SCOPED_TRACE(radek);
    z.kresleniNastavNad(150, 82 + 30 * radek + 15, false, false);
    p.tahy.clear();
    z.zacniKresleni();
    kresliNabidku(k);
    EXPECT_EQ(zvyrazneni(), radek == 2 ? 0 : 1);
  }
}

// Long row texts are shortened to the room before the hint column.
TEST_F(Nabidka, DlouhyTextZkracenPredNapovedou) {
  s->obdelnikKotvy = {20, 40, 50, 70};
  s->kresleniPridejPolozkuNabidky(std::string(90, 'x'), "F1", 3042, false, false, "");
  z.zacniKresleni();
  Snimek k{*s, z, p};
  kresliNabidku(k);
  // Menu 360 wide at 20: row 26..374, text from 54 to 374 − 44 = 330: 276 units, 39 characters.
  const auto* t = p.najdiText(std::string(38, 'x') + "…");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->obd.r, 330);
}

// At scale 1.5 with an offset, the menu is drawn and hit where its design rectangle maps to.
TEST_F(Nabidka, PixelyPriMeritku) {
  s->obrazovka = obrazovka::Technik;
  s->meritko = 1.5f, s->posunX = 30, s->posunY = 20;
  s->sirkaObsahu = 400;
  s->obdelnikKotvy = {100, 40, 150, 44};
  radky(3);
  // Menu {100, 50, 300, 152}.
  const auto o = kresleniObdelnikNabidky(*s, p);
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (ObdelnikOkna{180, 95, 300, 153}));

  platno::Obraz obraz(700, 400);
  obraz.platno().vymaz(rgb(0x123456));
  obraz.platno().transformace(1.5f, 30, 20);
  z.zacniKresleni();
  Snimek k{*s, z, obraz.platno()};
  kresliNabidku(k);
  auto px = [&](float x, float y) { return obraz.pixel(int(x * 1.5f + 30), int(y * 1.5f + 20)); };
  EXPECT_EQ(px(200, 60), rgb(0x070C14)) << "panel fill";
  EXPECT_EQ(px(95, 60), rgb(0x123456)) << "left of the menu";
  EXPECT_EQ(px(200, 155), rgb(0x123456)) << "below the menu";
  z.kresleniNastavNad(int(200 * 1.5f + 30), int(100 * 1.5f + 20), false, false);
  EXPECT_EQ(z.najeto(), 3001);
  kresliNabidku(k);
  EXPECT_EQ(px(280, 100), rgb(0x0C121C)) << "hovered row";

  s->kresleniZavriNabidku();
  EXPECT_FALSE(kresleniObdelnikNabidky(*s, p));
  s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
  EXPECT_FALSE(kresleniObdelnikNabidky(*s, p)) << "no rows";
  radky(1);
  s->meritko = 0;
  EXPECT_FALSE(kresleniObdelnikNabidky(*s, p)) << "before the first layout";
}

}  // namespace
}  // namespace okno
