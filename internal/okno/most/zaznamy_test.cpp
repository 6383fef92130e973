/*
 * Checks how application records become the window's native rows: text cutting, version kinds, tab
 * buttons, coverage per cent, and whole machine and session rows. The small helpers are tested
 * alone first, then the converters that fill complete records. The converters get a fixed `ted`
 * where they take one, so the expected texts don't depend on the clock.
 */
#include "okno/most/zaznamy.hpp"

#include <gtest/gtest.h>

#include "testy/prostredi.hpp"

namespace {

using namespace okno;
using namespace std::chrono;

TEST(DoPole, NejvysJednotekMinusJednaABezPulkyPary) {
  EXPECT_EQ(doPole("abcd", 4), "abc");
  EXPECT_EQ(doPole("abc", 4), "abc");
  EXPECT_EQ(doPole("ab😀c", 4), "ab");  // the pair needs units 3 and 4 of 3
  EXPECT_EQ(doPole("ab😀c", 5), "ab😀");
  EXPECT_EQ(doPole("žluť", 4), "žlu");  // two-byte characters are one unit each
  EXPECT_EQ(doPole("x", 1), "");
  EXPECT_EQ(doPole("x", 0), "");
  // The explicit length 5 keeps the zero byte inside the string; a plain literal would end there
  // and never test the cut.
  EXPECT_EQ(doPole(std::string("ab\0cd", 5), 10), "ab");
}

TEST(DruhVerze, PodleStavuVerze) {
  struct Pripad {
    const char *verze, *stav;
    bool zastaraly;
    int druh;
  };
  // An empty version gives 0 whatever the state says. An empty or unknown state falls back to
  // Zastaraly (true gives 2), while "neznama" stays 0 even with Zastaraly set.
  const Pripad pripady[] = {
      {"", "aktualni", true, 0},      {"1.2", "aktualni", false, 1}, {"1.2", "pozadu", false, 2},
      {"1.2", "nedomluvi", false, 3}, {"1.2", "neznama", true, 0},   {"1.2", "", true, 2},
      {"1.2", "", false, 0},          {"1.2", "jina", true, 2},
  };
  for (const auto& p : pripady) {
    Stroj s;
    s.Verze = p.verze;
    s.StavVerze = p.stav;
    s.Zastaraly = p.zastaraly;
    EXPECT_EQ(DruhVerzeStroje(s), p.druh) << p.verze << " " << p.stav << " " << p.zastaraly;
  }
}

TEST(Zalozky, TlacitkaACasZacatku) {
  // Alone in a session, the technician may end it even without the right but cannot leave; with
  // colleagues, leaving is possible and ending needs the right.
  EXPECT_TRUE(MaUkoncit(false, 0));
  EXPECT_FALSE(MaOdejit(0));
  EXPECT_FALSE(MaUkoncit(false, 3));
  EXPECT_TRUE(MaOdejit(3));
  EXPECT_TRUE(MaUkoncit(true, 3));

  PolozkaZalozky z;
  z.Nazev = std::string(100, 'n');
  // The extra 900 ms shows that the fraction is cut, not rounded up to the next second.
  z.OdKdy = zaklad::Cas{} + 1'700'000'000s + 900ms;
  z.Kolegu = 2;
  auto v = ZalozkyProOkno({z, PolozkaZalozky{}});
  ASSERT_EQ(v.size(), 2u);
  // ZalozkaNazev is 64 units including the terminating zero, so 63 of the 100 letters stay.
  EXPECT_EQ(v[0].nazev.size(), 63u);
  EXPECT_EQ(v[0].odKdy, 1'700'000'000);
  EXPECT_TRUE(v[0].maOdejit);
  EXPECT_EQ(v[1].odKdy, 0);  // the zero time
}

TEST(Kryti, ProcentaZaokrouhlenaPulkou) {
  EXPECT_EQ(ProcentaKryti(0.994), 99);
  // 12.5 + 0.5 is 13 and stays 13 after the cut, whereas 99.4 + 0.5 = 99.9 is cut to 99.
  EXPECT_EQ(ProcentaKryti(0.125), 13);
  EXPECT_EQ(ProcentaKryti(0.55), 55);
  EXPECT_EQ(ProcentaKryti(1), 100);
}

TEST(StrojeProOkno, PoleZeZaznamuAStavu) {
  // Expected times are local: 07:00 UTC less 3 hours is 04:00 UTC, which is 05:00 in Prague in
  // January.
  testy::Pasmo praha("Europe/Prague");
  const zaklad::Cas ted = zaklad::Cas{sys_days{2026y / 1 / 15} + 7h};
  Stroj s;
  s.Id = 42;
  s.Nazev = std::string(200, 'x');
  s.Technici = {"Eva", "Petr"};
  s.Stav = "vypnuty";
  s.Naposledy = ted - 3h;
  s.Verze = "2.1";
  s.StavVerze = "pozadu";
  // Known sign-in state with an empty Prihlasen means nobody is signed in, hence "odhlášen" below.
  s.PrihlasenZname = true;
  s.DiskVolne = 1LL << 30;
  s.DiskCelkem = 100LL << 30;
  s.Poznamka = "poznámka";
  s.SmiNahravat = true;
  const auto v = StrojeProOkno({s}, ted);
  ASSERT_EQ(v.size(), 1u);
  const StrojOkna& z = v[0];
  EXPECT_EQ(z.id, 42);
  EXPECT_EQ(z.nazev, std::string(127, 'x'));
  EXPECT_EQ(z.technici, "Eva\nPetr");
  EXPECT_EQ(z.naposledy, "05:00");
  EXPECT_EQ(z.podStavem, "05:00");
  EXPECT_EQ(z.glyf, "○");
  EXPECT_EQ(z.skupina, "vypnuty");
  EXPECT_EQ(z.stavText, "vypnutý");
  EXPECT_TRUE(z.zakazano);
  EXPECT_EQ(z.druhVerze, 2);
  EXPECT_EQ(z.prihlasen, "odhlášen");
  EXPECT_EQ(z.disk, "1.0 / 100 GB");
  EXPECT_EQ(z.poznamka, "poznámka");
  EXPECT_TRUE(z.smiNahravat);
  EXPECT_FALSE(z.automatickyNahravat);
}

TEST(RelaceOkna, VPoradiZobrazeniBezZmenyVstupu) {
  const zaklad::Cas ted = zaklad::Cas{sys_days{2026y / 1 / 15} + 7h};
  MinulaRelace konec, nereagoval, bezi;
  konec.Nazev = "konec";
  konec.Druh = "jednorazova";
  nereagoval.Nazev = "nereagoval";
  nereagoval.Stav = "failed";
  nereagoval.DuvodKod = "nereagoval";
  bezi.Nazev = "bezi";
  bezi.Stav = "running";
  bezi.Moje = true;
  bezi.Trvani = "3 min";
  // Input order differs from display order on purpose: the running session must come first and the
  // unanswered one last, with the input vector left as it was.
  const std::vector<MinulaRelace> vstup{konec, nereagoval, bezi};
  const auto v = RelaceProOknoVPoradi(vstup, ted);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].nazev, "bezi");
  EXPECT_EQ(v[0].cas, "3 min");
  EXPECT_TRUE(v[0].casBezi);
  EXPECT_EQ(v[1].nazev, "konec");
  EXPECT_EQ(v[1].druh, "Jednorázová");
  EXPECT_EQ(v[2].kryti, 55);
  EXPECT_EQ(vstup[0].Nazev, "konec");
}

}  // namespace
