// The canvas drawn into images in memory, without an X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platno/platno.hpp"

namespace platno {
namespace {

constexpr Barva Pozadi{0, 0, 0};
constexpr Barva Popredi{200, 30, 30};
constexpr Pismo Velke{"Segoe UI", 24, 400};

// An image of the background colour.
struct Plocha {
  Obraz o;
  Plocha(int sirka, int vyska) : o(sirka, vyska) { o.platno().vypln({0, 0, sirka, vyska}, Pozadi); }
  bool inkoust(int x, int y) { return !(o.pixel(x, y) == Pozadi); }
  bool sloupecSInkoustem(int x) {
    for (int y = 0; y < o.vyska(); ++y)
      if (inkoust(x, y)) return true;
    return false;
  }
  // The rows from the first to the last with ink between columns l and r (exclusive); 0 without ink.
  int vyskaInkoustu(int l, int r) {
    int horni = o.vyska(), dolni = -1;
    for (int y = 0; y < o.vyska(); ++y)
      for (int x = l; x < r; ++x)
        if (inkoust(x, y)) horni = std::min(horni, y), dolni = std::max(dolni, y);
    return dolni < 0 ? 0 : dolni - horni + 1;
  }
};

// Left and top edges are inside, right and bottom outside; a frame is one pixel wide inside.
TEST(Platno, VyplnARamecekPodleHran) {
  const Rect r{3, 4, 15, 12};
  const Rect vnitrek{4, 5, 14, 11};
  struct Bod {
    int x, y;
    bool vyplne, ramecku;
  };
  const Bod hrany[] = {
      {3, 4, true, true},    {14, 11, true, true},  {14, 4, true, true},   {3, 11, true, true},
      {15, 4, false, false}, {3, 12, false, false}, {2, 4, false, false},  {3, 3, false, false},
      {4, 5, true, false},   {13, 10, true, false}, {8, 4, true, true},    {14, 8, true, true},
  };
  for (const bool ramecek : {false, true}) {
    SCOPED_TRACE(ramecek ? "rámeček" : "výplň");
    Plocha p(20, 16);
    if (ramecek) {
      p.o.platno().ramecek(r, Popredi);
    } else {
      p.o.platno().vypln(r, Popredi);
    }
    for (const auto& b : hrany) EXPECT_EQ(p.o.pixel(b.x, b.y) == Popredi, ramecek ? b.ramecku : b.vyplne) << b.x << "," << b.y;
    // Every pixel is either exactly the colour or untouched: no blurred edges.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool ma = r.obsahuje(x, y) && !(ramecek && vnitrek.obsahuje(x, y));
        EXPECT_EQ(p.o.pixel(x, y), ma ? Popredi : Pozadi) << x << "," << y;
      }
  }
}

TEST(Platno, DlouhyTextKonciTrojteckouUvnitrObdelniku) {
  const Rect r{10, 0, 150, 40};
  Plocha p(200, 40);
  p.o.platno().text(std::string(40, 'W'), r, Velke, Popredi, Zarovnani::Vlevo);
  for (int x = 0; x < 200; ++x) EXPECT_TRUE(r.obsahuje(x, 0) || !p.sloupecSInkoustem(x)) << "ink outside the area at x=" << x;

  int konec = r.r - 1;
  while (konec > r.l && !p.sloupecSInkoustem(konec)) --konec;
  const int sirkaW = p.o.platno().sirkaTextu("W", Velke);
  EXPECT_GT(konec, r.r - sirkaW - 4) << "as many letters as fit";

  // The last glyph: three separate dots, far lower than a letter.
  const int trojtecka = p.o.platno().sirkaTextu("…", Velke);
  int tecek = 0;
  for (int x = konec - trojtecka + 2; x <= konec; ++x) tecek += p.sloupecSInkoustem(x) && !p.sloupecSInkoustem(x - 1);
  EXPECT_EQ(tecek, 3);
  EXPECT_LT(p.vyskaInkoustu(konec - trojtecka + 2, konec + 1) * 3, p.vyskaInkoustu(r.l, r.l + sirkaW));

  Plocha prazdna(200, 40);
  prazdna.o.platno().text("W", {10, 0, 10, 40}, Velke, Popredi, Zarovnani::Vlevo);
  EXPECT_EQ(prazdna.vyskaInkoustu(0, 200), 0) << "an area without width gets nothing";
}

TEST(Platno, KratkyTextCelyAZarovnany) {
  const Rect r{10, 10, 190, 70};
  for (const auto z : {Zarovnani::Vlevo, Zarovnani::NaStred}) {
    SCOPED_TRACE(z == Zarovnani::Vlevo ? "vlevo" : "na střed");
    Plocha p(200, 80);
    p.o.platno().text("WW", r, Velke, Popredi, z);
    int l = 0, pr = 199;
    while (l < 200 && !p.sloupecSInkoustem(l)) ++l;
    while (pr > 0 && !p.sloupecSInkoustem(pr)) --pr;
    ASSERT_LT(l, pr);
    const int sirkaW = p.o.platno().sirkaTextu("W", Velke);
    EXPECT_GT(p.vyskaInkoustu(pr - sirkaW / 2, pr + 1) * 2, p.vyskaInkoustu(l, pr + 1)) << "ends with a letter";
    if (z == Zarovnani::Vlevo) {
      EXPECT_LE(l - r.l, 3);
    } else {
      EXPECT_NEAR(l - r.l, r.r - 1 - pr, 3);
    }
    // Centred vertically: capitals stand around the middle of the area.
    int horni = 0;
    while (horni < 80 && !p.inkoust(l + sirkaW / 2, horni)) ++horni;
    const int stred = horni + p.vyskaInkoustu(l, pr + 1) / 2;
    EXPECT_NEAR(stred, (r.t + r.b) / 2, 4);
  }
}

// Panel widths add up text widths, so trailing spaces must count (in the font of the text before them).
TEST(Platno, SirkaTextuPocitaMezeryNaKonci) {
  Obraz o(1, 1);
  Platno& p = o.platno();
  const Pismo f{"Segoe UI", 15, 600};
  EXPECT_EQ(p.sirkaTextu("", f), 0);
  EXPECT_GE(p.sirkaTextu("   ", f), 3 * p.sirkaTextu(" ", f) - 2);
  for (const std::string s : {"a", "Ukončit", "●", "Nahrává se ·"}) {
    const int bez = p.sirkaTextu(s, f);
    const int mezera = p.sirkaTextu(s + " ", f) - bez;
    EXPECT_GE(mezera, 2) << s;
    EXPECT_NEAR(p.sirkaTextu(s + "   ", f) - bez, 3 * mezera, 2) << s;
  }
}

TEST(Pisma, NazvyNavrhuVedouNaBalenaPisma) {
  struct Pripad {
    Pismo p;
    std::vector<std::string> rodiny;
  };
  const Pripad pripady[] = {
      {{"Segoe UI", 15, 400}, {"Noto Sans", "DejaVu Sans"}},
      {{"Segoe UI", 18, 600}, {"Noto Sans", "DejaVu Sans"}},
      {{"Cascadia Mono", 13, 400}, {"DejaVu Sans Mono", "Noto Sans Mono"}},
  };
  for (const auto& c : pripady) {
    const std::string r = zkouska::rodina(c.p);
    EXPECT_NE(std::find(c.rodiny.begin(), c.rodiny.end(), r), c.rodiny.end()) << c.p.rodina << " → " << r;
  }
}

TEST(Pisma, ZnackyMajiZnaky) {
  for (const int vaha : {400, 600}) {
    for (const char* z : {"●", "✓", "✕", "○", "◐", "⚠"}) EXPECT_EQ(zkouska::chybiZnaku(z, {"Segoe UI", 15, vaha}), 0) << z;
  }
  EXPECT_EQ(zkouska::chybiZnaku("a\U0010FFFDb", {}), 1) << "a character no font has";
}

}  // namespace
}  // namespace platno
