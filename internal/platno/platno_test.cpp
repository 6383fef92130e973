// The canvas drawn into images in memory, without an X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
      {3, 4, true, true},    {14, 11, true, true},  {14, 4, true, true},  {3, 11, true, true},
      {15, 4, false, false}, {3, 12, false, false}, {2, 4, false, false}, {3, 3, false, false},
      {4, 5, true, false},   {13, 10, true, false}, {8, 4, true, true},   {14, 8, true, true},
  };
  for (const bool ramecek : {false, true}) {
    SCOPED_TRACE(ramecek ? "rámeček" : "výplň");
    Plocha p(20, 16);
    if (ramecek) {
      p.o.platno().ramecek(r, Popredi);
    } else {
      p.o.platno().vypln(r, Popredi);
    }
    for (const auto& b : hrany)
      EXPECT_EQ(p.o.pixel(b.x, b.y) == Popredi, ramecek ? b.ramecku : b.vyplne) << b.x << "," << b.y;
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
  for (int x = 0; x < 200; ++x)
    EXPECT_TRUE(r.obsahuje(x, 0) || !p.sloupecSInkoustem(x)) << "ink outside the area at x=" << x;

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

// Every symbol the screens put into texts, in every family and weight of the text slots.
TEST(Pisma, ZnackyMajiZnaky) {
  const char* znacky[] = {"●", "✓",
                          "✕", "✗",
                          "○", "◐",
                          "◑", "⚠",
                          "▾", "▸",
                          "◆", "•",
                          "‹", "›",
                          "←", "→",
                          "↑", "↓",
                          "↗", "↻",
                          "⋯", "⌂",
                          "⌕", "─",
                          "▣", "▤",
                          "▭", "☰",
                          "♪", "…",
                          "·", "„",
                          "“", "ěščřžýáíéůúťďňó ĚŠČŘŽÝÁÍÉŮÚŤĎŇÓ"};
  // From the fonts the program's packages bring (scripts/balicky.txt), not from whatever else the
  // machine has installed.
  auto balene = [](const std::string& r) { return r.starts_with("DejaVu ") || r.starts_with("Noto "); };
  for (int slot = 0; slot < SlotIkon; ++slot)
    for (const char* z : znacky) {
      EXPECT_EQ(zkouska::chybiZnaku(z, FormatyTextu[slot]), 0) << "slot " << slot << ": " << z;
      const std::vector<std::string> rodiny = zkouska::rodinyTextu(z, FormatyTextu[slot]);
      EXPECT_FALSE(rodiny.empty());
      for (const std::string& r : rodiny) EXPECT_TRUE(balene(r)) << "slot " << slot << ": " << z << " from " << r;
    }
  EXPECT_EQ(zkouska::chybiZnaku("a\U0010FFFDb", {}), 1) << "a character no font has";
  EXPECT_EQ(zkouska::rodinyTextu("a⚠", FormatyTextu[1]).size(), 2u) << "one run per font";
}

// ---- design units

// The transform maps a design point (x, y) to the pixel (x·s + dx, y·s + dy), for fills, rounded
// shapes, circles and paths alike.
TEST(PlatnoNavrh, TransformaceMeritkoAPosun) {
  struct Pripad {
    float s, dx, dy;
  };
  for (const Pripad c : {Pripad{1, 0, 0}, {1.5f, 7, 3}, {2, 0, 40}}) {
    SCOPED_TRACE(c.s);
    Plocha p(160, 160);
    Platno& m = p.o.platno();
    m.transformace(c.s, c.dx, c.dy);
    m.vyplnObd({10, 10, 30, 20}, 0, Popredi);
    m.vyplnKruh(40, 40, 5, Popredi);
    m.vyplnCestu(Cesta{}.presun(10, 40).cara(20, 40).cara(20, 50).cara(10, 50).uzavri(), Popredi);
    auto px = [&](float x, float y) { return p.inkoust(int(x * c.s + c.dx), int(y * c.s + c.dy)); };
    EXPECT_TRUE(px(11, 11));
    EXPECT_TRUE(px(29, 19));
    EXPECT_FALSE(px(31, 15));
    EXPECT_FALSE(px(20, 21.5f));
    EXPECT_TRUE(px(40, 40));
    EXPECT_FALSE(px(40, 46.5f));
    EXPECT_TRUE(px(15, 45));
    EXPECT_FALSE(px(21.5f, 45));
    EXPECT_FALSE(px(5, 5));
  }
}

TEST(PlatnoNavrh, ZaobleneRohyObrysOrezAPruhlednost) {
  Plocha p(100, 100);
  Platno& m = p.o.platno();
  m.vyplnObd({0, 0, 40, 40}, 10, Popredi);
  EXPECT_FALSE(p.inkoust(1, 1)) << "rounded corner";
  EXPECT_TRUE(p.inkoust(20, 0));
  EXPECT_TRUE(p.inkoust(20, 20));
  EXPECT_TRUE(p.inkoust(38, 38 - 10));

  m.obrysObd({50, 0, 90, 40}, 0, 2, Popredi);
  EXPECT_TRUE(p.inkoust(70, 0));
  EXPECT_FALSE(p.inkoust(70, 20)) << "an outline leaves the inside";

  // A clip keeps drawing inside; restoring drops it and the opacity together.
  m.uloz();
  m.orez({0, 50, 50, 100});
  m.pruhlednost(0.5f);
  m.vyplnObd({0, 50, 100, 100}, 0, {200, 200, 200});
  const Barva polovina = p.o.pixel(25, 75);
  EXPECT_NEAR(polovina.r, 100, 2);
  EXPECT_FALSE(p.inkoust(75, 75)) << "outside the clip";
  m.obnov();
  m.vyplnObd({60, 60, 100, 100}, 0, {200, 200, 200});
  EXPECT_EQ(p.o.pixel(80, 80), (Barva{200, 200, 200})) << "opaque again, clip gone";

  // Clearing covers the whole surface whatever the transform and clip.
  m.transformace(3, 50, 50);
  m.orez({0, 0, 1, 1});
  m.vymaz({1, 2, 3});
  EXPECT_EQ(p.o.pixel(0, 0), (Barva{1, 2, 3}));
  EXPECT_EQ(p.o.pixel(99, 99), (Barva{1, 2, 3}));
}

// Measuring in design units: trailing spaces count, the width does not follow the scale, and a
// measuring box narrower than the text wraps it.
TEST(PlatnoNavrh, MereniVNavrhovychJednotkach) {
  Obraz o(1, 1);
  Platno& p = o.platno();
  const Pismo& f = FormatyTextu[1];
  const float mezera = p.zmer(" ", f);
  ASSERT_GT(mezera, 1);
  struct Pripad {
    std::string a, b;
    float rozdil;  // width(b) − width(a) in spaces
  };
  for (const Pripad& c : {Pripad{"Ukončit", "Ukončit ", 1}, {"a", "a   ", 3}, {"", "  ", 2}, {"● x", "● x ", 1}})
    EXPECT_NEAR(p.zmer(c.b, f) - p.zmer(c.a, f), c.rozdil * mezera, 0.05f) << "\"" << c.b << "\"";
  const std::string veta = "Příliš žluťoučký kůň úpěl ďábelské ódy";
  const float sirka = p.zmer(veta, f);
  p.transformace(1.5f, 13, 7);
  EXPECT_NEAR(p.zmer(veta, f), sirka, 0.01f) << "the same in design units at every scale";
  EXPECT_LE(p.zmer(veta, f, 100), 100.5f) << "wrapped within the box";
  EXPECT_EQ(p.zmer("", f), 0);
}

// A text's height as laid out in a width: whole lines, one more for every wrap, the same at every
// scale; nothing for an empty text.
TEST(PlatnoNavrh, VyskaZalomenehoTextu) {
  Obraz o(1, 1);
  Platno& p = o.platno();
  const Pismo& f = FormatyTextu[11];
  const std::string veta = "Příliš žluťoučký kůň úpěl ďábelské ódy";
  const float radek = p.zmerVysku(veta, f, 1000);
  EXPECT_GT(radek, f.vyska * 0.9f);
  EXPECT_LT(radek, f.vyska * 2.0f);
  const float sirka = p.zmer(veta, f);
  EXPECT_NEAR(p.zmerVysku(veta, f, sirka * 0.6f), 2 * radek, 0.5f);
  EXPECT_NEAR(p.zmerVysku(veta, f, sirka * 0.4f), 3 * radek, 0.5f);
  p.transformace(2, 5, 5);
  EXPECT_NEAR(p.zmerVysku(veta, f, 1000), radek, 0.01f);
  EXPECT_EQ(p.zmerVysku("", f, 1000), 0);
}

// Text in a rectangle: wrapped at words, a word too long for a line at characters; the block is
// centred vertically by its height; alignment within the width.
TEST(PlatnoNavrh, TextVObdelnikuZalamujeACentruje) {
  const Pismo& f = FormatyTextu[1];
  struct Pripad {
    const char* jmeno;
    std::string text;
    Obd o;
    Zarovnani z;
    int radku;
  };
  const Pripad pripady[] = {
      {"jeden řádek", "Připojit", {20, 0, 180, 100}, Zarovnani::Vlevo, 1},
      {"slova", "jedna dvě tři čtyři pět šest", {20, 0, 100, 100}, Zarovnani::Vlevo, 3},
      {"dlouhé slovo", std::string(10, 'W'), {20, 0, 100, 100}, Zarovnani::Vlevo, 2},
      {"vpravo", "Připojit", {20, 0, 180, 100}, Zarovnani::Vpravo, 1},
      {"na střed", "Připojit", {20, 0, 180, 100}, Zarovnani::NaStred, 1},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    Plocha p(200, 100);
    p.o.platno().textVObd(c.text, c.o, f, Popredi, c.z);
    int l = 0, r = 199, h = 0, d = 99;
    while (l < 200 && !p.sloupecSInkoustem(l)) ++l;
    while (r > 0 && !p.sloupecSInkoustem(r)) --r;
    auto radekSInkoustem = [&](int y) {
      for (int x = 0; x < 200; ++x)
        if (p.inkoust(x, y)) return true;
      return false;
    };
    while (h < 100 && !radekSInkoustem(h)) ++h;
    while (d > 0 && !radekSInkoustem(d)) --d;
    ASSERT_LT(l, r);
    EXPECT_GE(l, int(c.o.l) - 1);
    EXPECT_LE(r, int(c.o.r) + 1);
    const int vyskaRadku = int(f.vyska * 1.6f);
    EXPECT_NEAR(d - h, (c.radku - 1) * vyskaRadku + f.vyska * 0.8, vyskaRadku / 2.0) << "lines";
    EXPECT_NEAR((h + d) / 2.0, 50, 4) << "centred vertically";
    if (c.z == Zarovnani::Vlevo) {
      EXPECT_LE(l - int(c.o.l), 3);
    } else if (c.z == Zarovnani::Vpravo) {
      EXPECT_LE(int(c.o.r) - r, 3);
    } else {
      EXPECT_NEAR(l - c.o.l, c.o.r - 1 - r, 3);
    }
  }
}

// Laid-out texts are kept between paints: the same text in another alignment, width or scale, or
// after a pixel call, is still drawn as asked.
TEST(PlatnoNavrh, UlozenaRozvrzeniNemichaTexty) {
  Plocha p(200, 100);
  Platno& m = p.o.platno();
  const Pismo& f = FormatyTextu[1];
  auto levyOkraj = [&] {
    int l = 0;
    while (l < 200 && !p.sloupecSInkoustem(l)) ++l;
    return l;
  };
  m.textVObd("Wi", {0, 0, 200, 50}, f, Popredi, Zarovnani::Vlevo);
  EXPECT_LE(levyOkraj(), 3);
  m.vymaz(Pozadi);
  m.textVObd("Wi", {0, 0, 200, 50}, f, Popredi, Zarovnani::Vpravo);
  EXPECT_GT(levyOkraj(), 150);
  m.vymaz(Pozadi);
  m.textVObd("Wi", {0, 0, 100, 50}, f, Popredi, Zarovnani::Vpravo);
  EXPECT_GT(levyOkraj(), 60);
  EXPECT_LT(levyOkraj(), 100);

  m.vymaz(Pozadi);
  m.textVObd("Wi", {0, 0, 200, 50}, f, Popredi, Zarovnani::Vlevo);
  const int vyska1 = p.vyskaInkoustu(0, 200);
  m.vymaz(Pozadi);
  m.sirkaTextu("Wi", f);  // a pixel call in between
  m.transformace(2, 0, 0);
  m.textVObd("Wi", {0, 0, 100, 50}, f, Popredi, Zarovnani::Vlevo);
  EXPECT_NEAR(p.vyskaInkoustu(0, 200), 2 * vyska1, 3) << "drawn at the new scale";
  EXPECT_NEAR(m.zmer("Wi", f), m.zmer("Wi", f, 100), 0.01f);

  char rodina[32] = "Segoe UI";
  const Pismo promenliva{rodina, 14, 400};
  const float uzka = m.zmer("iiii", promenliva);
  std::strcpy(rodina, "Cascadia Mono");
  EXPECT_GT(m.zmer("iiii", promenliva), 1.5f * uzka) << "a family known by its text, not by where it lives";
}

}  // namespace
}  // namespace platno
