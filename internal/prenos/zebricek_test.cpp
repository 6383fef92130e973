/*
 * Drives the quality ladder through Krok, which takes a time and one measured window and returns
 * whether the rung changed. Rung 0 is the best and 7 the lowest, so climbing lowers the number.
 * Times are plain offsets from T0, so bans and hours of growth need no waiting. Windows come from
 * ciste and ztraty, adjusted per case; the tests then check the rung, the reason and the capacity
 * estimate, with PruhledZebricku for the rest. A ladder carries its state from step to step, so
 * the order and times of the calls matter.
 */
#include "prenos/zebricek.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "prenos/zkousky_test.hpp"

namespace prenos {

// Looks inside a ladder where its bans and counters are not otherwise visible.
struct PruhledZebricku {
  static zaklad::Trvani zakaz(const Zebricek& z, int rung) { return z.spalenoDelka_[static_cast<std::size_t>(rung)]; }
  // A default moment means the rung has not been banned, which is what several tests compare
  // against.
  static zaklad::Okamzik zakazDo(const Zebricek& z, int rung) { return z.spaleno_[static_cast<std::size_t>(rung)]; }
  static int cistych(const Zebricek& z) { return z.cistych_; }
  // Plants an estimate directly, so a test can start from known bounds without feeding windows
  // that would also move the rung and leave bans.
  static void kapacita(Zebricek& z, std::int64_t dolni, std::int64_t horni, zaklad::Okamzik kdy) {
    z.kapacita_.dolni_ = dolni;
    z.kapacita_.horni_ = horni;
    z.kapacita_.kdy_ = kdy;
  }
};

namespace {

using namespace std::chrono_literals;
using zaklad::Okamzik;
using P = PruhledZebricku;

using zkousky::T0;

// A clean 2 s window carrying `kbitu`.
Okno ciste(std::int64_t kbitu = 0) {
  Okno o;
  o.Odeslanych = 60;
  o.Trvani = 2s;
  // From kbit/s to bytes in the 2 s window: 1000 kbit/s is 125 000 B/s, so 250 000 bytes.
  o.Bajtu = kbitu * 1000 / 8 * 2;
  o.Ztrata = 0;
  return o;
}
// A window with 25 % of frames dropped.
Okno ztraty(std::int64_t kbitu = 0) {
  Okno o = ciste(kbitu);
  // The share is dropped against sent plus dropped, 20 / (60 + 20), well past the 10 % limit that
  // SoudOkna pins down.
  o.Zahozenych = 20;
  return o;
}

Zebricek automaticky(Okamzik ted = T0) {
  const Pasmo p = Rozsah(KvalitaAuto);
  return NovyZebricek(p.Nej, p.Dno, p.Start, ted);
}

TEST(Zebricek, PasmaAJmena) {
  struct Pripad {
    int volba;
    int nej, dno, start;
    std::string_view jmeno;
  };
  // Choices outside the known ones, here 3 and -1, fall back to the auto band and its name.
  const std::vector<Pripad> pripady = {
      {0, 0, 7, 1, "auto"}, {1, 4, 7, 5, "nízká"}, {2, 0, 3, 1, "vysoká"}, {3, 0, 7, 1, "auto"}, {-1, 0, 7, 1, "auto"},
  };
  for (const auto& c : pripady) {
    const Pasmo p = Rozsah(c.volba);
    EXPECT_EQ(p.Nej, c.nej) << c.volba;
    EXPECT_EQ(p.Dno, c.dno) << c.volba;
    EXPECT_EQ(p.Start, c.start) << c.volba;
    EXPECT_EQ(JmenoStupne(c.volba), c.jmeno);
  }
}

TEST(Zebricek, NovyZacinaNaRunguJednaAStoupaAzPoDesetiSekundach) {
  Zebricek z = automaticky();
  EXPECT_EQ(z.Rung(), 1);
  EXPECT_EQ(z.Nastaveni().Kbitu, 8000);
  EXPECT_EQ(z.Duvod(), DuvodZadny);
  // Four windows reach only T0 + 8 s; the fifth, at T0 + 10 s, completes the ten clean seconds a
  // climb takes.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(z.Krok(T0 + i * 2s, ciste())) << i;
    EXPECT_EQ(z.Rung(), 1);
  }
  EXPECT_TRUE(z.Krok(T0 + 10s, ciste()));
  EXPECT_EQ(z.Rung(), 0);
  EXPECT_EQ(z.Duvod(), DuvodRezerva);
  // At the band's best rung a clean window only says so.
  EXPECT_FALSE(z.Krok(T0 + 12s, ciste()));
  EXPECT_EQ(z.Duvod(), DuvodNejvys);
}

// Each kind of window, judged by what one step does on rung 3 after one clean window.
TEST(Zebricek, SoudOkna) {
  // Spatne steps down and clears the clean count, Ciste adds to the count, Neciste clears it
  // without moving, and Nic leaves both as they were.
  enum Soud { Spatne, Ciste, Neciste, Nic };
  struct Pripad {
    const char* jmeno;
    Okno okno;
    Soud soud;
    std::uint8_t duvod = 0;
  };
  // Each case starts from a clean window and changes just the fields it is about, so the verdict
  // can come from nothing else.
  const auto s = [](auto uprav) {
    Okno o = ciste(1000);
    uprav(o);
    return o;
  };
  const std::vector<Pripad> pripady = {
      {"11 % zahozeno", s([](Okno& o) {
         // 11 of 100 frames is 11 % and bad. The later case with 10 of 100 only stops being clean,
         // so the limit itself is not yet a failure.
         o.Odeslanych = 89;
         o.Zahozenych = 11;
       }),
       Spatne, DuvodZtraty},
      {"stroj nestíhá", s([](Okno& o) {
         o.Odeslanych = 89;
         o.Zahozenych = 11;
         // The drops are the same as in the first case, but this flag takes precedence and the
         // machine is named as the reason instead of the loss.
         o.StrojNestiha = true;
       }),
       Spatne, DuvodStroj},
      {"právě 10 % zahozeno", s([](Okno& o) {
         o.Odeslanych = 90;
         o.Zahozenych = 10;
       }),
       Neciste},
      {"fronta nad 128 KiB", s([](Okno& o) { o.FrontaP90 = 131'073; }), Spatne, DuvodFronta},
      {"fronta právě 128 KiB", s([](Okno& o) { o.FrontaP90 = 131'072; }), Neciste},
      {"fronta 48 KiB", s([](Okno& o) { o.FrontaP90 = 49'152; }), Neciste},
      {"fronta pod 48 KiB", s([](Okno& o) { o.FrontaP90 = 49'151; }), Ciste},
      {"bez snímků s plnou frontou", s([](Okno& o) {
         o.Odeslanych = 0;
         o.FrontaP90 = 200'000;
       }),
       Spatne, DuvodFronta},
      {"bez snímků a bez ztráty", s([](Okno& o) {
         o.Odeslanych = 0;
         // With no frames sent or dropped, even a reported loss of 50 % is ignored. The case
         // before shows that a full queue is still judged without frames.
         o.Ztrata = 0.5;
       }),
       Nic},
      {"jen zahozené snímky", s([](Okno& o) {
         // Nothing sent and three dropped is 3 / 3, a loss of 100 %, so a window without sent
         // frames is not always skipped.
         o.Odeslanych = 0;
         o.Zahozenych = 3;
       }),
       Spatne, DuvodZtraty},
      {"ztráta 2,1 %", s([](Okno& o) { o.Ztrata = 0.021; }), Spatne, DuvodZtraty},
      {"ztráta 2 %", s([](Okno& o) { o.Ztrata = 0.02; }), Neciste},
      {"ztráta 0,5 %", s([](Okno& o) { o.Ztrata = 0.005; }), Ciste},
      {"ztráta neznámá, odezva neznámá", s([](Okno& o) { o.Ztrata = -1; }), Ciste},
      {"odezva roste nad 150 ms", s([](Okno& o) {
         // Bad needs both a rise over the baseline and more than 150 ms in total. The next case
         // rises by 75 %, from 80 to 140 ms, yet only clears the count because it stays under 150
         // ms.
         o.Odezva = 160ms;
         o.ZakladOdezvy = 100ms;
       }),
       Spatne, DuvodOdezva},
      {"odezva roste, ale pod 150 ms", s([](Okno& o) {
         o.Odezva = 140ms;
         o.ZakladOdezvy = 80ms;
       }),
       Neciste},
      {"odezva o 19 %", s([](Okno& o) {
         o.Odezva = 119ms;
         o.ZakladOdezvy = 100ms;
       }),
       Ciste},
      {"odezva o 21 %", s([](Okno& o) {
         o.Odezva = 121ms;
         o.ZakladOdezvy = 100ms;
       }),
       Neciste},
      {"bez základu odezvy", s([](Okno& o) { o.Odezva = 900ms; }), Ciste},
      {"LAN: odezva 2 → 4 ms", s([](Okno& o) {
         // Doubling is far beyond 20 %, but the rise is only 2 ms. A rise must also exceed 10 ms
         // to spoil the window: from a 2 ms baseline 12 ms still passes and 12.1 ms does not.
         o.Odezva = 4ms;
         o.ZakladOdezvy = 2ms;
       }),
       Ciste},
      {"LAN: odezva o právě 10 ms", s([](Okno& o) {
         o.Odezva = 12ms;
         o.ZakladOdezvy = 2ms;
       }),
       Ciste},
      {"LAN: odezva o víc než 10 ms", s([](Okno& o) {
         o.Odezva = 12'100us;
         o.ZakladOdezvy = 2ms;
       }),
       Neciste},
  };
  for (const auto& c : pripady) {
    Zebricek z = NovyZebricek(0, 7, 3, T0);
    ASSERT_FALSE(z.Krok(T0 + 2s, ciste(1000)));
    // Starting from a count of one keeps the verdicts apart: Ciste gives 2, Neciste 0, and Nic
    // stays at 1. From zero the last two would look the same.
    ASSERT_EQ(P::cistych(z), 1);
    const bool posun = z.Krok(T0 + 4s, c.okno);
    switch (c.soud) {
      case Spatne:
        EXPECT_TRUE(posun) << c.jmeno;
        EXPECT_EQ(z.Rung(), 4) << c.jmeno;
        EXPECT_EQ(z.Duvod(), c.duvod) << c.jmeno;
        EXPECT_EQ(P::cistych(z), 0) << c.jmeno;
        break;
      case Ciste:
        EXPECT_FALSE(posun) << c.jmeno;
        EXPECT_EQ(P::cistych(z), 2) << c.jmeno;
        break;
      case Neciste:
        EXPECT_FALSE(posun) << c.jmeno;
        EXPECT_EQ(z.Rung(), 3) << c.jmeno;
        EXPECT_EQ(P::cistych(z), 0) << c.jmeno;
        break;
      case Nic:
        EXPECT_FALSE(posun) << c.jmeno;
        EXPECT_EQ(z.Rung(), 3) << c.jmeno;
        EXPECT_EQ(P::cistych(z), 1) << c.jmeno;
        break;
    }
  }
}

// Windows as a loopback link gives them: a 1 ms baseline and a millisecond or two of jitter. The
// ladder climbs from rung 3 to the top one rung per 10 s.
TEST(Zebricek, NaLanuStoupaIPresKolisaniOdezvy) {
  // The largest value, 3.1 ms, is triple the baseline but only 2.1 ms above it, so all twenty
  // windows count as clean.
  const int odezvaUs[] = {1'200, 2'300, 1'000, 3'100, 1'800, 2'600, 1'100, 2'900, 1'500, 2'200,
                          3'000, 1'300, 2'700, 1'900, 2'400, 1'600, 2'800, 1'400, 2'100, 1'700};
  Zebricek z = NovyZebricek(0, 7, 3, T0);
  std::vector<int> rungy;
  Okamzik ted = T0;
  for (int us : odezvaUs) {
    Okno o = ciste(1000);
    o.Odezva = std::chrono::microseconds(us);
    o.ZakladOdezvy = 1ms;
    ted += 2s;
    z.Krok(ted, o);
    rungy.push_back(z.Rung());
  }
  // The 5th, 10th and 15th windows each climb one rung. The count starts again after a climb, so
  // the next one needs five more windows.
  EXPECT_EQ(rungy, (std::vector<int>{3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Zebricek, SpatneOknoNaDneJenZapiseDuvod) {
  const Pasmo p = Rozsah(KvalitaNizka);
  Zebricek z = NovyZebricek(p.Nej, p.Dno, p.Dno, T0);
  EXPECT_FALSE(z.Krok(T0 + 2s, ztraty(300)));
  EXPECT_EQ(z.Rung(), 7);
  EXPECT_EQ(z.Duvod(), DuvodZtraty);
  // The ladder stayed where it was, so there is no rung left behind to ban.
  EXPECT_EQ(P::zakazDo(z, 7), Okamzik{});
  // The estimate still learns where the link broke.
  EXPECT_EQ(z.Kapacita().Zmereno(), std::make_pair(std::int64_t{0}, std::int64_t{300}));
}

TEST(Zebricek, StrojNestihaNemeniOdhad) {
  Zebricek z = automaticky();
  Okno o = ztraty(3000);
  o.StrojNestiha = true;
  EXPECT_TRUE(z.Krok(T0 + 2s, o));
  EXPECT_EQ(z.Rung(), 2);
  EXPECT_EQ(z.Duvod(), DuvodStroj);
  // The rung just left is banned for 30 s from the failing window, even when the machine and not
  // the link was to blame.
  EXPECT_EQ(P::zakazDo(z, 1), T0 + 2s + 30s);
  EXPECT_EQ(z.Kapacita().Zmereno(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_EQ(z.Kapacita().Strop(T0 + 2s), 0);

  // The same window blamed on the link teaches the estimate.
  Zebricek l = automaticky();
  EXPECT_TRUE(l.Krok(T0 + 2s, ztraty(3000)));
  EXPECT_EQ(l.Kapacita().Zmereno(), std::make_pair(std::int64_t{0}, std::int64_t{3000}));
}

TEST(Zebricek, MereneARelaySkociRovnouBezZakazu) {
  struct Pripad {
    const char* jmeno;
    bool merene, relay;
    int rung;
    std::uint8_t duvod;
  };
  // From rung 1 a metered link goes to rung 4 and a relayed one to rung 3 in a single step. With
  // both, the lower quality wins and brings its own reason.
  const std::vector<Pripad> pripady = {
      {"měřené", true, false, 4, DuvodMerene},
      {"přes relay", false, true, 3, DuvodRelay},
      {"obojí", true, true, 4, DuvodMerene},
  };
  for (const auto& c : pripady) {
    Zebricek z = automaticky();
    Okno o = ciste();
    o.Merene = c.merene;
    o.PresRelay = c.relay;
    EXPECT_TRUE(z.Krok(T0 + 2s, o)) << c.jmeno;
    EXPECT_EQ(z.Rung(), c.rung) << c.jmeno;
    EXPECT_EQ(z.Duvod(), c.duvod) << c.jmeno;
    EXPECT_EQ(P::zakazDo(z, 1), Okamzik{}) << c.jmeno;
    // Held there: clean windows keep the reason and never climb.
    for (int i = 2; i < 20; ++i) EXPECT_FALSE(z.Krok(T0 + i * 2s, o)) << c.jmeno;
    EXPECT_EQ(z.Rung(), c.rung) << c.jmeno;
    EXPECT_EQ(z.Duvod(), c.duvod) << c.jmeno;
  }
  // A metered link also lowers the floor of the high band (0..3) to rung 4, and a bad
  // window there goes no lower.
  const Pasmo p = Rozsah(KvalitaVysoka);
  Zebricek z = NovyZebricek(p.Nej, p.Dno, p.Start, T0);
  Okno o = ciste();
  o.Merene = true;
  EXPECT_TRUE(z.Krok(T0 + 2s, o));
  EXPECT_EQ(z.Rung(), 4);
  o.Zahozenych = 20;
  EXPECT_FALSE(z.Krok(T0 + 4s, o));
  EXPECT_EQ(z.Rung(), 4);
  EXPECT_EQ(z.Duvod(), DuvodZtraty);
}

TEST(Zebricek, StropKapacity) {
  Zebricek z = automaticky();
  // A break at 3000 kbit/s gives a ceiling of 85 %, so 2550. Rung 3 needs 3000 and rung 4 needs
  // 2000, so the ladder goes from rung 1 straight to 4.
  P::kapacita(z, 0, 3000, T0);
  EXPECT_EQ(z.Kapacita().Strop(T0), 2550);
  // The window is clean, so only the ceiling can cause the move. It is still reported as loss and
  // still bans the rung that was left.
  EXPECT_TRUE(z.Krok(T0, ciste()));
  EXPECT_EQ(z.Rung(), 4);
  EXPECT_EQ(z.Nastaveni().Kbitu, 2000);
  EXPECT_EQ(z.Duvod(), DuvodZtraty);
  EXPECT_EQ(P::zakazDo(z, 1), T0 + 30s);

  // A minute later the ceiling is a quarter higher and rung 3 is allowed again.
  EXPECT_EQ(z.Kapacita().Strop(T0 + 59s), 2550);
  // Growth comes in whole minutes: none at 59 s, 2550 × 1.25 = 3187.5 cut to 3187 at 60 s, and
  // 2550 × 1.25^3 cut to 4980 after three.
  EXPECT_EQ(z.Kapacita().Strop(T0 + 60s), 3187);
  EXPECT_EQ(z.StropRungu(T0 + 60s, ciste()).Strop, 3);
  EXPECT_EQ(z.Kapacita().Strop(T0 + 3min), 4980);
}

TEST(Zebricek, StropKapacityRosteJenPoNejvyssiRung) {
  struct Pripad {
    const char* jmeno;
    std::int64_t horni;
    Okamzik kdy;
    zaklad::Trvani pozdeji;
    std::int64_t strop;
  };
  // Growth is held at 12000, however long ago the break was. The limit applies to growth only: a
  // break at 20000 gives 17000 from the start and keeps it.
  const std::vector<Pripad> pripady = {
      {"10 hodin po zlomu", 3000, T0, 10h, 12000},
      {"100 let po zlomu", 1, T0, 100 * 8766h, 12000},
      {"poprvé nad nejvyšším rungem", 3000, T0, 7min, 12000},  // 0.85 × 3000 × 1.25^7 = 12159
      {"o minutu dřív", 3000, T0, 6min, 9727},
      {"změřený strop nad nejvyšším rungem se nesníží", 20000, T0, 10h, 17000},
      {"bez času zlomu neroste", 3000, Okamzik{}, 10h, 2550},
      {"bez horní meze není strop", 0, T0, 10h, 0},
  };
  for (const auto& c : pripady) {
    Zebricek z = automaticky();
    P::kapacita(z, 0, c.horni, c.kdy);
    EXPECT_EQ(z.Kapacita().Strop(T0 + c.pozdeji), c.strop) << c.jmeno;
  }
  // Once grown past the top rung, the ladder may use rung 0 again.
  Zebricek z = automaticky();
  P::kapacita(z, 0, 3000, T0);
  EXPECT_EQ(z.StropRungu(T0 + 10h, ciste()).Strop, 0);
}

TEST(Zebricek, OdhadSeUciZCistychOken) {
  Zebricek z = NovyZebricek(0, 7, 3, T0);  // 3000 kbit/s
  z.Krok(T0 + 2s, ciste(1400));            // below half the rung's rate: not learnt
  EXPECT_EQ(z.Kapacita().Zmereno().first, 0);
  // 2900 is above half of rung 3's 3000, so it becomes the lower bound.
  z.Krok(T0 + 4s, ciste(2900));
  EXPECT_EQ(z.Kapacita().Zmereno().first, 2900);
  // A break below the known clean rate forgets the clean rate.
  z.Krok(T0 + 6s, ztraty(2000));
  EXPECT_EQ(z.Kapacita().Zmereno(), std::make_pair(std::int64_t{0}, std::int64_t{2000}));
  // The ceiling (1700) first pushes the ladder to rung 5, then carrying the breaking
  // rate cleanly there forgets the break.
  EXPECT_TRUE(z.Krok(T0 + 8s, ciste(2100)));
  EXPECT_EQ(z.Rung(), 5);
  EXPECT_EQ(z.Kapacita().Zmereno(), std::make_pair(std::int64_t{0}, std::int64_t{2000}));
  EXPECT_FALSE(z.Krok(T0 + 10s, ciste(2100)));
  EXPECT_EQ(z.Kapacita().Zmereno(), std::make_pair(std::int64_t{2100}, std::int64_t{0}));
  // With no upper bound left the ceiling is 0, which means unlimited and not a rate of zero.
  EXPECT_EQ(z.Kapacita().Strop(T0 + 10s), 0);
}

// Climbs from rung 3 to rung 2 on clean windows, from `od`; the time it got there.
Okamzik vyslapNaDva(Zebricek& z, Okamzik od) {
  Okamzik t = od;
  // The limit ends the loop if the ladder never climbs. 1000 windows are 2000 s, well beyond the
  // longest ban of 600 s.
  for (int i = 0; i < 1000 && z.Rung() != 2; ++i) {
    t += 2s;
    z.Krok(t, ciste());
  }
  EXPECT_EQ(z.Rung(), 2);
  return t;
}

TEST(Zebricek, ZakazySeProdluzuji) {
  Zebricek z = NovyZebricek(0, 7, 2, T0);
  Okamzik t = T0;
  // Each ban is four times the last, and 4 × 480 = 1920 is held to 600. It keeps growing because
  // every failure comes just 2 s after the return to rung 2.
  const std::vector<zaklad::Trvani> ocekavam{30s, 120s, 480s, 600s, 600s};
  for (auto delka : ocekavam) {
    t += 2s;
    ASSERT_TRUE(z.Krok(t, ztraty()));
    ASSERT_EQ(z.Rung(), 3);
    EXPECT_EQ(P::zakaz(z, 2), delka);
    EXPECT_EQ(P::zakazDo(z, 2), t + delka);
    const Okamzik zpet = vyslapNaDva(z, t);
    // Not before the ban ran out.
    EXPECT_GE(zpet, t + delka);
    t = zpet;
  }
  // Three minutes on the rung before failing: the ban starts again at 30 s.
  t += 180s;
  ASSERT_TRUE(z.Krok(t, ztraty()));
  EXPECT_EQ(P::zakaz(z, 2), 30s);
}

TEST(Zebricek, ZakazanyRungNadNeniKamStoupat) {
  Zebricek z = automaticky();
  ASSERT_TRUE(z.Krok(T0 + 2s, ztraty()));
  ASSERT_EQ(z.Rung(), 2);
  // Rung 1 is banned until T0 + 32 s; clean windows keep counting meanwhile.
  Okamzik t = T0 + 2s;
  // Five clean windows would normally be enough, so from the fifth on only the ban holds the
  // ladder. As the count is kept, the window at exactly T0 + 32 s climbs at once.
  for (int i = 1; i <= 14; ++i) {
    t += 2s;
    EXPECT_FALSE(z.Krok(t, ciste())) << i;
    EXPECT_EQ(P::cistych(z), i);
  }
  EXPECT_EQ(t, T0 + 30s);
  EXPECT_TRUE(z.Krok(T0 + 32s, ciste()));
  EXPECT_EQ(z.Rung(), 1);
  EXPECT_EQ(z.Duvod(), DuvodRezerva);
}

TEST(Zebricek, RozmeryProRung) {
  struct Pripad {
    std::int64_t pixelu;
    int sirka, vyska;
    std::pair<int, int> ocekavam;
  };
  // A pair of zeros means there is no reduced size to use. 1920 × 1080 is 2 073 600 pixels and
  // already fits in 2 400 000, while 3840 × 2160 is reduced to 2064 × 1162 = 2 398 368.
  const std::vector<Pripad> pripady = {
      {2'400'000, 3840, 2160, {2064, 1162}},
      {2'400'000, 1920, 1080, {0, 0}},
      {600'000, 1920, 1080, {1032, 580}},
      {1'200'000, 2560, 1440, {1458, 820}},
      {600'000, 0, 1080, {0, 0}},
      {0, 1920, 1080, {0, 0}},
      {3, 1920, 1080, {0, 0}},  // not even 2 × 2 fits
  };
  for (const auto& c : pripady) {
    const auto r = RozmeryProRung(c.pixelu, c.sirka, c.vyska);
    EXPECT_EQ(r, c.ocekavam) << c.pixelu << " " << c.sirka << "×" << c.vyska;
    if (r.first > 0) {
      // Whatever the rounding, both sides must be even and their product must stay within the
      // pixel limit.
      EXPECT_EQ(r.first % 2, 0);
      EXPECT_EQ(r.second % 2, 0);
      EXPECT_LE(std::int64_t{r.first} * r.second, c.pixelu);
    }
  }
}

TEST(Zebricek, Texty) {
  // Rates from 1000 up switch to Mbit/s with a decimal comma, and a whole number gets no decimals.
  // Zero and negative rates give an empty text.
  const std::vector<std::pair<std::int64_t, std::string>> rychlosti = {
      {700, "700 kbit/s"}, {2000, "2 Mbit/s"},   {1200, "1,2 Mbit/s"}, {0, ""}, {-5, ""},
      {999, "999 kbit/s"}, {12000, "12 Mbit/s"}, {2500, "2,5 Mbit/s"},
  };
  for (const auto& [kbitu, text] : rychlosti) EXPECT_EQ(PopisRychlosti(kbitu), text) << kbitu;

  // The position in the list is the reason's number, so the order must follow the constants.
  // Numbers 8 and 9 give no text.
  const std::vector<std::string_view> duvody = {
      "",
      "zvyšuji — linka má rezervu",
      "snižuji kvůli ztrátám",
      "snižuji — linka nestíhá",
      "snižuji — roste odezva",
      "šetřím — měřené připojení",
      "šetřím — jede se přes přeposílání",
      "snižuji — stroj nestíhá",
      "",
      "",
  };
  for (std::size_t i = 0; i < duvody.size(); ++i) EXPECT_EQ(PopisDuvodu(static_cast<std::uint8_t>(i)), duvody[i]) << i;

  StavKvality s{0, 0, 1920, 1080, 8000, 30, DuvodRezerva};
  EXPECT_EQ(PopisKvality(0, s, true), "auto · 1080p · 8 Mbit/s · zvyšuji — linka má rezervu");
  EXPECT_EQ(PopisKvality(0, s, false), "");
  // A rate of 0 and a reason without text are left out together with their separators.
  EXPECT_EQ(PopisKvality(2, StavKvality{0, 0, 1280, 720, 0, 30, DuvodNejvys}, true), "vysoká · 720p");
  EXPECT_EQ(PopisKvality(1, StavKvality{5, 4, 1280, 720, 1200, 15, DuvodZadny}, true), "nízká · 720p · 1,2 Mbit/s");
  // A height of 0 empties the whole description, although the last argument is true.
  EXPECT_EQ(PopisKvality(9, StavKvality{0, 0, 1920, 0, 8000, 30, 1}, true), "");
}

}  // namespace
}  // namespace prenos
