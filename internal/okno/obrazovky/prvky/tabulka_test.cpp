// The console table and its row buttons, the value line and the scrollbar: layout on the recording
// canvas, the rows' fills in a real paint.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "okno/obrazovky/prvky/konzole_test.hpp"

namespace okno {
namespace {

constexpr std::array<SloupecTabulky, 3> Sloupce(float a, float b, float c) { return {{{"a", a}, {"b", b}, {"c", c}}}; }

// Titles "A", "B", "C" need 6 + 16; cells "abcd" 28 + 16, so every natural width is 44 (T = 132).
TEST_F(PrvkyKonzole, TabulkaSirkySloupcu) {
  struct Pripad {
    const char* jmeno;
    float sirka;
    std::array<float, 3> vahy;
    RadekTabulky radek;
    std::array<float, 3> sirky;
  };
  const Pripad pripady[] = {
      {"zbytek podle vah", 600, {1, 1, 2}, {}, {151, 151, 258}},
      {"váhy s nulovým součtem", 600, {0, 0, 0}, {}, {44, 44, 44}},
      {"přes místo: poměrně zúženo", 100, {1, 1, 2}, {}, {20, 20, 20}},
      {"sloupec akce bere 112", 600, {1, 0, 0}, {.akce = "Otevřít", .idAkce = 765}, {360, 44, 44}},
      {"se Sledovat dalších 94", 600, {1, 0, 0}, {.akce = "Otevřít", .idAkce = 765, .idSledovat = 1365}, {266, 44, 44}},
      {"celý řádek tlačítkem bere 34",
       600,
       {1, 0, 0},
       {.akce = "Otevřít", .idAkce = 2960, .celyRadek = true},
       {438, 44, 44}},
  };
  const std::array<BunkaTabulky, 3> bunky{
      {{.text = "abcd", .druh = 1}, {.text = "abcd", .druh = 1}, {.text = "abcd", .druh = 1}}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    const auto sloupce = Sloupce(c.vahy[0], c.vahy[1], c.vahy[2]);
    kresliTabulku(k, 10, 20, c.sirka, sloupce, bunky, std::span(&c.radek, 1));
    float vlevo = 30;
    for (int i = 0; i < 3; ++i) {
      const auto& t = text(std::string(1, static_cast<char>('A' + i)));
      EXPECT_FLOAT_EQ(t.obd.l, vlevo) << i;
      EXPECT_NEAR(t.obd.r - t.obd.l, c.sirky[i], 1e-3) << i;
      vlevo = t.obd.r;
    }
  }
}

// Row ids, what each row leaves to its buttons, the buttons' own ids, a disabled action's tooltip,
// an unknown action drawn disabled, and no inert id from the 25th row on.
TEST_F(PrvkyKonzole, TabulkaRadkyATlacitka) {
  std::vector<RadekTabulky> radky(26);
  radky[0] = {.akce = "Připojit", .primarni = true, .idAkce = 1965, .idRadku = 5118, .idSledovat = 1365};
  radky[1] = {.akce = "Probudit", .idAkce = 1966, .zakazano = true, .bublina = "Stroj je vypnutý"};
  radky[2] = {.akce = "Neznámé", .idAkce = 0};
  const auto sloupce = Sloupce(1, 1, 1);
  kresliTabulku(k, 10, 20, 1000, sloupce, {}, radky);  // R = 1010, row k from 60 + 48k

  const auto obd = [](const Obdelnik& o) { return platno::Obd{o.vlevo, o.nahore, o.vpravo, o.dole}; };
  EXPECT_EQ(obd(slot(5118)), (platno::Obd{11, 60, 786, 108})) << "a row with a watch id leaves 224";
  EXPECT_EQ(obd(slot(1965)), (platno::Obd{888, 69, 990, 99}));
  EXPECT_EQ(obd(slot(1365)), (platno::Obd{794, 69, 880, 99}));
  EXPECT_EQ(obd(slot(5719)), (platno::Obd{11, 108, 884, 156})) << "no row id: 5718 + k; no watch id: 126 left";
  EXPECT_FALSE(registrovano(1966)) << "a disabled action registers nothing";
  ASSERT_EQ(z.bublin, 1);
  EXPECT_EQ(z.bubliny[0].text.pohled(), "Stroj je vypnutý");
  EXPECT_EQ(obd(z.bubliny[0].obdelnik), (platno::Obd{888, 117, 990, 147}));
  EXPECT_EQ(text("Připojit").barva, rgb(0xFFFFFF));
  EXPECT_EQ(text("Probudit").barva, rgb(0x5A6B80));
  EXPECT_EQ(text("Neznámé").barva, rgb(0x5A6B80)) << "an enabled action without an id looks disabled";
  EXPECT_EQ(tvary(Zaznam::Druh::Obrys, {888, 165, 990, 195}).at(0).barva, rgb(0x141B26));
  EXPECT_TRUE(registrovano(5741)) << "the 24th row";
  EXPECT_EQ(z.kresleniCoJePod(100, 60 + 48 * 24 + 24), 0) << "the 25th row has no id";

  // Hover: the row under the mouse gets the blue fill, the filled action its lighter blue; the
  // mouse over a row without id hovers nothing.
  const platno::Obd radek0{11, 60, 1009, 108};
  nad(100, 84);
  znovu();
  kresliTabulku(k, 10, 20, 1000, sloupce, {}, radky);
  auto modre = tvary(Zaznam::Druh::Vypln, radek0);
  ASSERT_EQ(modre.size(), 1u);
  EXPECT_EQ(modre[0].barva, rgb(0x1E7BE8));
  EXPECT_FLOAT_EQ(modre[0].pruhlednost, 0.18f);
  nad(900, 84);
  znovu();
  kresliTabulku(k, 10, 20, 1000, sloupce, {}, radky);
  EXPECT_EQ(tvary(Zaznam::Druh::Vypln, {888, 69, 990, 99}).at(0).barva, rgb(0x3A8DEF));
  nad(100, 60 + 48 * 25 + 24);
  znovu();
  kresliTabulku(k, 10, 20, 1000, sloupce, {}, radky);
  for (const auto& t : p.tahy) EXPECT_NE(t.pruhlednost, 0.18f) << "nothing is hovered";
}

TEST_F(PrvkyKonzole, TabulkaCelyRadekJeJednoTlacitko) {
  const RadekTabulky r{.akce = "Otevřít", .idAkce = 2960, .celyRadek = true, .idSledovat = 1365};
  const auto sloupce = Sloupce(1, 1, 1);
  kresliTabulku(k, 10, 20, 1000, sloupce, {}, std::span(&r, 1));
  EXPECT_EQ(slot(2960).vpravo, 1009);
  EXPECT_FALSE(registrovano(1365));
  EXPECT_EQ(p.najdiText("Otevřít"), nullptr);
  EXPECT_EQ(p.najdiText("Sledovat"), nullptr);
}

// Each kind in the first column (cursor at 30, row top 60): its texts, their colours and places.
TEST_F(PrvkyKonzole, TabulkaDruhyBunek) {
  struct Ocekavany {
    std::string text;
    std::uint32_t barva;
    float vlevo = -1;  // -1: not checked
  };
  struct Pripad {
    const char* jmeno;
    BunkaTabulky bunka;
    std::vector<Ocekavany> texty;
    int bublin = 0;
  };
  const Pripad pripady[] = {
      {"7 jen prázdné řádky", {.text = "\n\n", .druh = 7}, {{"—", 0x6B7C92, 30}}},
      {"7 tři jména", {.text = "Eva\n\nJan\nPetr", .druh = 7}, {{"Eva  Jan", 0x8494A8, 30}, {"+1", 0x6B7C92, 86}}},
      {"8 čipy podle znaku",
       {.text = "● Běží\n✕ Chyba", .druh = 8},
       {{"● Běží", 0x3EDCB4, 30}, {"✕ Chyba", 0xE0574A, 86}}},
      {"9 s varováním",
       {.text = "Čeká", .glyf = "◐", .varovani = "Disk je skoro plný", .druh = 9, .znak = ZnakRadku::Probiha},
       {{"◐", 0xE9C46A, 30}, {"Čeká", 0x8494A8, 44}, {"⚠", 0xF0913C, 80}},
       1},
      // The glyph's colour is its kind's: a glyph drawn otherwise keeps it.
      {"9 znak podle druhu",
       {.text = "Spadlo", .glyf = "✖", .druh = 9, .znak = ZnakRadku::Selhani},
       {{"✖", 0xE0574A, 30}}},
      {"9 bez znaku",
       {.text = "Offline", .druhyRadek = "před hodinou", .druh = 9},
       {{"Offline", 0x8494A8, 30}, {"před hodinou", 0x5A6B80, 30}}},
      {"0 s druhým řádkem",
       {.text = "Stroj", .druhyRadek = "jednorázový kód", .druh = 1},
       {{"Stroj", 0xF2F6FB, 30}, {"jednorázový kód", 0x5A6B80, 30}}},
      {"10 v barvě role", {.text = "1.2", .barva = BarvaRadku::Pozor, .druh = 10}, {{"1.2", 0xF0913C, 30}}},
      {"3 zelený odznak", {.text = "Moje", .druh = 3}, {{"Moje", 0x3EDCB4}}},
      {"12 šedý odznak", {.text = "Host", .druh = 12}, {{"Host", 0x8494A8}}},
  };
  const auto sloupce = Sloupce(1, 0, 0);
  const RadekTabulky r{};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    const std::array<BunkaTabulky, 3> bunky{c.bunka, {}, {}};
    kresliTabulku(k, 10, 20, 1000, sloupce, bunky, std::span(&r, 1));
    for (const auto& o : c.texty) {
      const auto& t = text(o.text);
      EXPECT_EQ(t.barva, rgb(o.barva)) << o.text;
      if (o.vlevo >= 0) { EXPECT_FLOAT_EQ(t.obd.l, o.vlevo) << o.text; }
    }
    EXPECT_EQ(z.bublin, c.bublin);
  }
  // The second line's band, and the badges' fills.
  znovu();
  const std::array<BunkaTabulky, 3> bunky{
      {{.text = "Moje", .druh = 3}, {.text = "Host", .druh = 6}, {.text = "Stroj", .druhyRadek = "pc-1", .druh = 0}}};
  kresliTabulku(k, 10, 20, 1000, sloupce, bunky, std::span(&r, 1));
  EXPECT_EQ(tvary(Zaznam::Druh::Vypln, {30, 73, 76, 95}).at(0).barva, rgb(0x12251F));
  EXPECT_EQ(text("Stroj").obd.t, 65);
  EXPECT_EQ(text("pc-1").obd.t, 85);
}

// A text wider than its column stays one line, shortened with "…".
TEST_F(PrvkyKonzole, TabulkaDlouhyTextSeZkrati) {
  const auto sloupce = Sloupce(1, 1, 1);
  const std::array<BunkaTabulky, 3> bunky{{{.text = std::string_view("Velmi dlouhý název stroje"), .druh = 0},
                                           {.text = "b", .druh = 1},
                                           {.text = "c", .druh = 1}}};
  const RadekTabulky r{};
  kresliTabulku(k, 0, 0, 160, sloupce, bunky, std::span(&r, 1));  // the columns scaled into 120
  const auto& t = p.tahy;
  bool zkraceny = false;
  for (const auto& x : t)
    if (x.druh == Zaznam::Druh::Text && x.text.ends_with("…")) {
      zkraceny = true;
      EXPECT_LE(p.zmer(x.text, x.pismo), x.obd.r - x.obd.l);
    }
  EXPECT_TRUE(zkraceny);
}

TEST(IdAkce, DruhyNaIdy) {
  EXPECT_EQ(idAkce(DruhTlacitka::Otevrit, 7), 772);
  EXPECT_EQ(idAkce(DruhTlacitka::Pripojit, 7), 1972);
  EXPECT_EQ(idAkce(DruhTlacitka::Jine, 7), 1972);
  EXPECT_EQ(idAkce(DruhTlacitka::Zadne, 7), 0);
}

// Rows of a real paint at scale 1.5: amber highlight, blue hover blended over the panel, a faded
// row covered by the panel at half opacity.
TEST_F(VObraze, VyplneRadkuTabulky) {
  rozvrzeni(1.5f, 10, 6);
  std::array<RadekTabulky, 4> radky{};
  radky[0].zvyrazneno = true;
  radky[2].zvyrazneno = true, radky[2].vybledni = 50;
  const auto sloupce = Sloupce(1, 1, 1);
  const auto kresli = [&] {
    zacni();
    kresliTabulku(k, 0, 0, 400, sloupce, {}, radky);
  };
  kresli();
  z.kresleniNastavNad(px(200), py(40 + 48 + 24), false, false);
  kresli();
  const auto radek = [&](int r) { return bod(200, 40 + 48.0f * static_cast<float>(r) + 24); };
  EXPECT_TRUE(blizko(radek(0), 0x2A2214));
  EXPECT_TRUE(blizko(radek(1), 0x0F2541)) << "0x1E7BE8 at 0.18 over 0x0C121C";
  EXPECT_TRUE(blizko(radek(2), 0x1B1A18)) << "the highlight half covered by the panel";
  EXPECT_TRUE(blizko(radek(3), 0x0C121C));
}

TEST_F(PrvkyKonzole, RadekHodnot) {
  struct Pripad {
    const char* jmeno;
    std::vector<std::string_view> texty;
    float vpravo;
    std::vector<std::string> kresleno;
  };
  const Pripad pripady[] = {
      {"bez hodnot", {}, 300, {"—"}},
      {"oddělené", {"Win 11", "Pracovní"}, 300, {"Win 11", "  •  ", "Pracovní"}},
      // "ab" ends at 12; a separator needs 30 + 24 more, so 60 leaves no room for the next value
      {"bez místa pro další", {"ab", "cd"}, 60, {"ab"}},
      {"zkrácená poslední", {"ab", "abcdefghijklmnop"}, 90, {"ab", "  •  ", "abcdefg…"}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    const std::vector<std::uint32_t> barvy(c.texty.size(), 0x3EDCB4);
    kresliRadekHodnot(k, 0, 10, c.vpravo, c.texty, barvy);
    EXPECT_EQ(p.texty(), c.kresleno);
  }
}

TEST_F(PrvkyKonzole, Posuvnik) {
  kresliPosuvnik(k, 500, 100, 200, 400, 0, 0);
  kresliPosuvnik(k, 500, 100, 16, 400, 0, 100);
  EXPECT_TRUE(p.tahy.empty()) << "nothing when all fits or the track would be empty";
  // Track 108..292 (184); thumb max(24, 200/400·184) = 92, at the end of its way at the maximum.
  kresliPosuvnik(k, 500, 100, 200, 400, 200, 200);
  ASSERT_EQ(p.tahy.size(), 2u);
  EXPECT_EQ(p.tahy[0].obd, (platno::Obd{500, 108, 504, 292}));
  EXPECT_EQ(p.tahy[1].obd, (platno::Obd{500, 200, 504, 292}));
  EXPECT_EQ(p.tahy[1].barva, rgb(0x5A6B80));
  znovu();
  kresliPosuvnik(k, 500, 100, 200, 40000, 0, 100);
  EXPECT_EQ(p.tahy.at(1).obd, (platno::Obd{500, 108, 504, 132})) << "the thumb is at least 24";
}

}  // namespace
}  // namespace okno
