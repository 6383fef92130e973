#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "okno/stav/stav_test.hpp"
#include "okno/stav/zmeny.hpp"
#include "zaklad/utf8.hpp"

namespace okno {
namespace {

std::vector<std::string> jmena(const VypisPanelu& v) {
  std::vector<std::string> t;
  for (std::size_t i = 0; i < v.pocet(); ++i) t.emplace_back(v.jmeno(i));
  return t;
}

TEST(Vypis, Radky) {
  using J = std::vector<std::string>;
  struct {
    std::string text;
    J jmena;
    bool rodic;
  } pripady[] = {
      {"s\ta.txt\t1 kB\t1. 1. 2026\n", {"a.txt"}, false},
      {"s\ta\n\ns\tb", {"a", "", "b"}, false},  // an empty line is a row with an empty name
      {"bez tabulatoru", {"bez tabulatoru"}, false},
      {"a\t..\na\tDokumenty\ns\t..", {"Dokumenty", ".."}, true},
      {"s\tx\0s\ty", {"x"}, false},  // the text ends at its terminator
      {"", {}, false},
  };
  for (auto& p : pripady) {
    const VypisPanelu v = VypisPanelu::rozeber(p.text);
    EXPECT_EQ(jmena(v), p.jmena) << p.text;
    EXPECT_EQ(v.maRodice(), p.rodic) << p.text;
  }
  const VypisPanelu v = VypisPanelu::rozeber("a\tSlozka\t\t2. 2.\ns\tsoubor\t12 B");
  EXPECT_TRUE(v.radek(0).slozka);
  EXPECT_FALSE(v.radek(1).slozka);
  EXPECT_EQ(v.datum(0), "2. 2.");
  EXPECT_EQ(v.velikost(1), "12 B");
  EXPECT_EQ(v.datum(1), "");
}

// The name on disk comes back whole beside the painted one: bytes that are no UTF-8, TAB, LF and
// CR (escaped in the listing), and a name longer than the painted field.
TEST(Vypis, JmenoNaDiskuVedleUkazaneho) {
  struct {
    std::string pole, ukazane, naDisku;
  } pripady[] = {
      {"obyčejné.txt", "obyčejné.txt", "obyčejné.txt"},
      {"a\\tb\\nc\\rd", "a b c d", "a\tb\nc\rd"},
      {"\xff\xe9t\xe9", "\uFFFD\uFFFDt\uFFFD", "\xff\xe9t\xe9"},
      {"C:\\\\x\\y\\", "C:\\x\\y\\", "C:\\x\\y\\"},  // a backslash not before t, n, r or one stays
      {std::string(300, 'x'), std::string(255, 'x'), std::string(300, 'x')},
  };
  for (auto& p : pripady) {
    const VypisPanelu v = VypisPanelu::rozeber("s\t" + p.pole + "\t1 B\t\na\t..");
    ASSERT_EQ(v.pocet(), 1u) << p.pole;
    EXPECT_EQ(v.jmeno(0), p.ukazane) << p.pole;
    EXPECT_EQ(v.jmenoNaDisku(0), p.naDisku) << p.pole;
    EXPECT_EQ(v.velikost(0), "1 B");
    EXPECT_TRUE(v.maRodice());
  }
}

TEST(Vypis, TextyOrezaneBezRozdeleniZnaku) {
  std::string dlouhe;
  for (int i = 0; i < 254; ++i) dlouhe += "ž";
  const std::string jmeno = dlouhe + "😀x";  // the emoji would take units 255 and 256
  const VypisPanelu v =
      VypisPanelu::rozeber("s\t" + jmeno + "\t" + std::string(20, '9') + "\t" + "ř\xff" + std::string(30, 'd'));
  ASSERT_EQ(v.pocet(), 1u);
  EXPECT_EQ(v.jmeno(0), dlouhe);
  EXPECT_EQ(v.velikost(0), std::string(15, '9'));
  EXPECT_TRUE(zaklad::platneUtf8(v.datum(0)));
  EXPECT_EQ(zaklad::jednotkyUtf16(v.datum(0)), 23u);
  EXPECT_TRUE(v.datum(0).starts_with("ř\uFFFDddd"));
}

TEST(Vypis, NepratelskyVypisNezabereViceNezRozpocet) {
  std::string radek = "s\t";
  for (int i = 0; i < 300; ++i) radek += "€";  // 3 bytes a unit, cut to 255
  radek += "\t1\t2\n";
  std::string text;
  for (int i = 0; i < 400; ++i) text += radek;
  constexpr std::size_t rozpocet = 64 * 1024;
  const VypisPanelu v = VypisPanelu::rozeber(text, rozpocet);
  EXPECT_LE(v.pamet(), rozpocet);
  EXPECT_GT(v.pocet(), 50u);
  EXPECT_LT(v.pocet(), 400u);
  for (std::size_t i = 0; i < v.pocet(); ++i) ASSERT_EQ(zaklad::jednotkyUtf16(v.jmeno(i)), 255u) << i;

  // A capped listing as the file panel sends it keeps its last row, the one saying it was cut.
  std::string plny = "a\t..\t\t\n";
  for (int i = 0; i < 200'000; ++i) plny += "s\tf" + std::to_string(i) + "\t1 B\t\n";
  plny += "s\t… další položky se sem nevešly\t\t";
  const VypisPanelu p = VypisPanelu::rozeber(plny);
  ASSERT_EQ(p.pocet(), 200'001u);
  EXPECT_EQ(p.jmeno(199'999), "f199999");
  EXPECT_EQ(p.jmeno(200'000), "… další položky se sem nevešly");

  // The row limit of a pane.
  std::string mnoho;
  for (int i = 0; i < 200'005; ++i) mnoho += "s\tx\n";
  const VypisPanelu m = VypisPanelu::rozeber(mnoho);
  EXPECT_EQ(m.pocet(), static_cast<std::size_t>(MaxRadkuVypisu));
  EXPECT_LE(m.pamet(), MaxPametVypisu);
}

struct Soubory : SeStavem {
  void SetUp() override {
    SeStavem::SetUp();
    s->kresleniNastavObrazovku(4);
    s->kresleniSouboryPanel(0, "/home/eva", VypisPanelu::rozeber("a\tSlozka\ns\ta.txt\ns\tb.txt\ns\tc.txt"), "");
    s->kresleniSouboryPanel(1, "C:\\", VypisPanelu::rozeber("a\tCil\ns\tz.txt"), std::nullopt);
    s->panely[0].seznam = {0, 100, 400, 600};
    s->panely[1].seznam = {420, 100, 820, 600};
  }
  std::vector<bool> vyber(int panel) {
    std::vector<bool> v;
    for (std::size_t i = 0; i < s->panely[panel].vypis.pocet(); ++i)
      v.push_back(s->panely[panel].vypis.radek(i).vybrano);
    return v;
  }
};

TEST_F(Soubory, VyberAPrejmenovani) {
  s->kresleniSouboryKlik(0, 0, true);  // a folder is never selected
  EXPECT_EQ(vyber(0), (std::vector<bool>{false, false, false, false}));
  s->kresleniSouboryKlik(0, 1, false);
  s->kresleniSouboryKlik(0, 3, true);
  EXPECT_EQ(vyber(0), (std::vector<bool>{false, true, false, true}));
  EXPECT_FALSE(s->kresleniSouboryZacniPrejmenovani());  // two selected
  s->kresleniSouboryKlik(0, 2, false);
  EXPECT_EQ(vyber(0), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(s->kresleniSouboryVybrane(), (std::vector<std::string_view>{"b.txt"}));
  EXPECT_EQ(s->kresleniSouboryZacniPrejmenovani(), "b.txt");
  EXPECT_EQ(s->kresleniSouboryPrejmenovaniPanel(), 0);
  s->kresleniSouboryKlik(0, 7, false);  // outside the rows: nothing
  EXPECT_EQ(vyber(0)[2], true);
}

TEST_F(Soubory, KontextovaNabidka) {
  EXPECT_FALSE(s->kresleniSouboryNabidka(10, 10, 0));
  s->kresleniSouboryKlik(0, 1, false);
  s->kresleniSouboryOtazkaMazani();
  // Right-click on an unselected file of pane 1: it alone is selected there, pane 1 is active.
  EXPECT_TRUE(s->kresleniSouboryNabidka(500, 150, 4101 + 1));
  EXPECT_TRUE(s->kresleniSouboryJeNabidka());
  EXPECT_EQ(s->soubory.aktivni, 1);
  EXPECT_EQ(vyber(1), (std::vector<bool>{false, true}));
  EXPECT_FALSE(s->kresleniSouboryOtazkaOtevrena());
  EXPECT_TRUE(s->kresleniSouboryNabidka(0, 0, 7));  // not a row: closes, it had been open
  EXPECT_FALSE(s->kresleniSouboryJeNabidka());
  s->kresleniSouboryNabidka(500, 150, 4101 + 1);
  EXPECT_TRUE(s->kresleniSouboryNabidka(500, 150, 4101));  // a folder row closes it
  EXPECT_FALSE(s->kresleniSouboryJeNabidka());
  EXPECT_TRUE(s->kresleniSouboryNabidka(500, 150, 4101 + 5));  // past the last row
  EXPECT_FALSE(s->kresleniSouboryJeNabidka());

  s->kresleniSouboryNabidka(500, 150, 4101 + 1);
  s->kresleniSouboryOtevriOtazku("Přepsat?", "text", "Ano", "Ne", "Zrušit", true);
  EXPECT_FALSE(s->kresleniSouboryJeNabidka());
  EXPECT_TRUE(s->kresleniSouboryJeOtazka());
  s->kresleniSouboryOtazkaMazani();
  EXPECT_FALSE(s->kresleniSouboryJeOtazka());  // the local question is not the application's
}

TEST_F(Soubory, TahSouboru) {
  bool zeStroje = true;
  std::string_view slozka = "x";
  EXPECT_FALSE(s->kresleniSouboryZacniTah(50, 150, 3101));  // a folder
  // An unselected row while others are selected moves only that row.
  s->kresleniSouboryKlik(0, 1, false);
  s->kresleniSouboryKlik(0, 2, true);
  ASSERT_TRUE(s->kresleniSouboryZacniTah(50, 150, 3101 + 3));
  EXPECT_FALSE(s->kresleniSouboryTah(53, 153));  // 18 < 36
  EXPECT_TRUE(s->kresleniSouboryTah(500, 300));
  EXPECT_EQ(s->kresleniSouboryPust(500, 300, 4101, zeStroje, slozka), 1);
  EXPECT_FALSE(zeStroje);
  EXPECT_EQ(slozka, "Cil");
  EXPECT_EQ(s->kresleniSouboryTazena(0), "c.txt");
  EXPECT_FALSE(s->kresleniSouboryTazena(1));

  // A selected row takes the whole selection; no folder under the point: the pane's own folder.
  ASSERT_TRUE(s->kresleniSouboryZacniTah(50, 150, 3101 + 1));
  s->kresleniSouboryTah(600, 300);
  EXPECT_EQ(s->kresleniSouboryPust(600, 300, 4101 + 1, zeStroje, slozka), 2);
  EXPECT_EQ(slozka, "");
  EXPECT_EQ(s->kresleniSouboryTazena(1), "b.txt");

  // Onto its own pane, or outside both: nothing.
  s->kresleniSouboryTah(200, 300);
  EXPECT_EQ(s->kresleniSouboryPust(200, 300, 3101, zeStroje, slozka), 0);
  EXPECT_EQ(s->kresleniSouboryPust(410, 300, 0, zeStroje, slozka), 0);
  s->kresleniSouboryKonecTahu();
  EXPECT_FALSE(s->kresleniSouboryJeTah());
  EXPECT_EQ(s->kresleniSouboryPust(600, 300, 4101, zeStroje, slozka), 0);
}

TEST_F(Soubory, Posuvnik) {
  PanelSouboru& p = s->panely[0];
  p.vypis = VypisPanelu::rozeber(std::string(100, '\n'));  // 100 empty rows, 3600 units
  p.vyskaViditelna = 360;
  p.drahaNahore = 100;
  p.drahaDole = 500;  // track 400, thumb 40, free 360
  p.maxPosun = 3240;
  EXPECT_FALSE(s->kresleniSouboryZacniPosuvnik(0, 300, 5103));
  ASSERT_TRUE(s->kresleniSouboryZacniPosuvnik(0, 300, 5101));
  EXPECT_NEAR(p.posun, (300 - 100 - 20) / 360.0 * 3240, 0.01);
  EXPECT_TRUE(s->kresleniSouboryPosuvnik(0, 336));
  EXPECT_NEAR(p.posun, (180 + 36) / 360.0 * 3240, 0.01);
  EXPECT_TRUE(s->kresleniSouboryPosuvnik(0, 900));
  EXPECT_FLOAT_EQ(p.posun, 3240);
  EXPECT_TRUE(s->kresleniSouboryPustPosuvnik());
  EXPECT_FALSE(s->kresleniSouboryPosuvnik(0, 100));

  p.vyskaViditelna = 5000;  // everything visible: the thumb fills the track, nothing moves
  ASSERT_TRUE(s->kresleniSouboryZacniPosuvnik(0, 120, 5101));
  EXPECT_FLOAT_EQ(p.posun, 3240);
  EXPECT_FALSE(s->kresleniSouboryPosuvnik(0, 200));
}

TEST_F(Soubory, TextyAPrenos) {
  s->kresleniPrenos("soubor.bin", std::nullopt, 1500);
  EXPECT_EQ(s->soubory.prenosPromile, 1000);
  s->kresleniPrenos(std::nullopt, "detail", -7);
  EXPECT_EQ(s->soubory.prenosPromile, -1);
  EXPECT_TRUE(s->soubory.prenosSoubor.prazdny());
  s->panely[0].koncSegmentu = {1, 5, 9, 10};
  EXPECT_EQ(s->kresleniSouboryCestaDo(0, 1), "/home");
  EXPECT_EQ(s->kresleniSouboryCestaDo(0, 2), "/home/eva");
  EXPECT_FALSE(s->kresleniSouboryCestaDo(0, 3));
  EXPECT_FALSE(s->kresleniSouboryCestaDo(0, 4));
  EXPECT_EQ(s->panely[1].hlaska, "");
  EXPECT_EQ(s->panely[0].cesta, "/home/eva");
}

// A logic thread parses and posts listings while the window thread swaps them in and reads every
// row: a paint never reads a freed or half-built listing (ASan would stop on the first).
TEST(Vypis, SouběžneVypisySeStridajiJenNaOkennimVlakne) {
  zaklad::FalesneHodiny hodiny;
  auto s = std::make_unique<StavKresleni>(hodiny);
  FrontaZmen fronta;
  constexpr int Vypisu = 300;
  std::jthread logika([&] {
    for (int i = 0; i < Vypisu; ++i) {
      std::string text;
      const int radku = 1 + i % 40;
      for (int r = 0; r < radku; ++r) text += "s\tv" + std::to_string(i) + "\n";
      // As the window posts a listing: parsed on the posting thread, swapped in on the window's.
      fronta.posli([panel = i % 2, cesta = "/cesta/" + std::to_string(i), v = VypisPanelu::rozeber(text)](
                       StavKresleni& s) mutable { s.kresleniSouboryPanel(panel, cesta, std::move(v), ""); });
    }
  });
  int provedeno = 0;
  while (provedeno < Vypisu) {
    provedeno += static_cast<int>(fronta.proved(*s));
    for (const PanelSouboru& p : s->panely) {
      if (p.vypis.pocet() == 0) continue;
      const std::string ocekavane = "v" + std::string(p.cesta.pohled().substr(7));
      for (std::size_t r = 0; r < p.vypis.pocet(); ++r) ASSERT_EQ(p.vypis.jmeno(r), ocekavane);
    }
  }
  EXPECT_EQ(s->panely[1].cesta, "/cesta/299");
  EXPECT_EQ(s->panely[1].vypis.pocet(), 300u % 40 == 0 ? 40u : 299u % 40 + 1);
}

}  // namespace
}  // namespace okno
