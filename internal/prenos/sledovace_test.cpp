#include "prenos/sledovace.hpp"

#include <gtest/gtest.h>

#include "prenos/zkousky_test.hpp"

namespace prenos {
namespace {

using namespace std::chrono_literals;
using zaklad::Okamzik;

using zkousky::T0;

struct Ramec {
  std::uint32_t n;
  bool klicovy = false;
  zaklad::Trvani kdy{};
};

// Feeds frames and returns the answer to the last one.
PrijetiSnimku pust(SledovacPoradi& s, std::initializer_list<Ramec> snimky) {
  PrijetiSnimku r;
  for (const auto& f : snimky) r = s.Prijat(f.n, f.klicovy, T0 + f.kdy);
  return r;
}

TEST(SledovacPoradi, ZtrataAzZaTolerenci) {
  SledovacPoradi s;
  auto r = pust(s, {{0, true}, {1}, {2}, {4, false, 40ms}, {5, false, 50ms}});
  EXPECT_FALSE(r.Zadej);
  EXPECT_EQ(s.Ztraceno(), 0);

  r = s.Prijat(6, false, T0 + 60ms);
  EXPECT_TRUE(r.Zadej);
  EXPECT_EQ(r.Chybi, 3u);
  EXPECT_EQ(s.Ztraceno(), 1);
  EXPECT_EQ(s.Zadosti(), 1);

  // A key frame above the loss repairs the picture; broken since the gap opened (frame 4).
  r = s.Prijat(7, true, T0 + 90ms);
  EXPECT_FALSE(r.Zadej);
  EXPECT_EQ(s.DobyRozbitehoObrazu(), std::vector<zaklad::Trvani>{50ms});
}

TEST(SledovacPoradi, OpozdenySnimekVcas) {
  SledovacPoradi s;
  const auto r = pust(s, {{0, true}, {1}, {2}, {4}, {5}, {3}, {6}, {7}, {8}});
  EXPECT_FALSE(r.Zadej);
  EXPECT_EQ(s.Ztraceno(), 0);
  EXPECT_EQ(s.Zadosti(), 0);
  EXPECT_TRUE(s.DobyRozbitehoObrazu().empty());
}

TEST(SledovacPoradi, ZtrataStarsiNezKlicovyNicNechce) {
  SledovacPoradi s;
  const auto r = pust(s, {{0, true}, {1}, {3}, {4, true}, {5}, {6}});
  EXPECT_FALSE(r.Zadej);
  EXPECT_EQ(s.Ztraceno(), 1);
  EXPECT_EQ(s.Zadosti(), 0);
  EXPECT_TRUE(s.DobyRozbitehoObrazu().empty());
}

TEST(SledovacPoradi, PrvniSnimekBezKlicovehoChceHned) {
  SledovacPoradi s;
  auto r = s.Prijat(10, false, T0);
  EXPECT_TRUE(r.Zadej);
  EXPECT_EQ(r.Chybi, 10u);
  EXPECT_EQ(s.Zadosti(), 1);
  r = s.Prijat(11, true, T0 + 30ms);
  EXPECT_FALSE(r.Zadej);
  EXPECT_EQ(s.DobyRozbitehoObrazu(), std::vector<zaklad::Trvani>{30ms});
}

TEST(SledovacPoradi, ZadostiNejvysJednouZaProdlevu) {
  SledovacPoradi s;
  pust(s, {{0, true}, {1}, {2}, {3}});
  // 4 missing, settled at 7.
  auto r = pust(s, {{5, false, 100ms}, {6, false, 100ms}, {7, false, 100ms}});
  EXPECT_TRUE(r.Zadej);
  EXPECT_EQ(r.Chybi, 4u);
  // Frames without a new loss ask nothing.
  EXPECT_FALSE(s.Prijat(8, false, T0 + 150ms).Zadej);
  // 9 missing, settled at 12, 100 ms after the request: held back.
  r = pust(s, {{10, false, 200ms}, {11, false, 200ms}, {12, false, 200ms}});
  EXPECT_FALSE(r.Zadej);
  EXPECT_EQ(r.Chybi, 9u);
  // 13 missing, settled at 16, 250 ms after the request: asks again.
  r = pust(s, {{14, false, 350ms}, {15, false, 350ms}, {16, false, 350ms}});
  EXPECT_TRUE(r.Zadej);
  EXPECT_EQ(r.Chybi, 13u);
  EXPECT_EQ(s.Zadosti(), 2);
  EXPECT_EQ(s.Ztraceno(), 3);
  // A key frame ends the outstanding request: the next loss asks at once.
  s.Prijat(17, true, T0 + 400ms);
  r = pust(s, {{19, false, 410ms}, {20, false, 410ms}, {21, false, 410ms}});
  EXPECT_TRUE(r.Zadej);
  EXPECT_EQ(r.Chybi, 18u);
}

TEST(SledovacPoradi, VelkySkok) {
  SledovacPoradi s;
  s.Prijat(0, true, T0);
  const auto r = s.Prijat(200, false, T0 + 1s);
  EXPECT_TRUE(r.Zadej);
  EXPECT_EQ(r.Chybi, 1u);
  EXPECT_EQ(s.Ztraceno(), 197);  // 1..197; 198 and 199 are still within the tolerance
  // A jump to the top of the number range neither overflows nor loops for long.
  s.Prijat(0xFFFFFFFF, false, T0 + 2s);
  EXPECT_EQ(s.Ztraceno(), 197 + (0xFFFFFFFDll - 198));
}

TEST(SledovacPoradi, DobyJenPoslednichTisic) {
  SledovacPoradi s;
  s.Prijat(0, true, T0);
  std::uint32_t n = 0;
  // Each cycle loses one frame and repairs it with a key frame; cycle i stays broken i ms.
  for (int i = 1; i <= 1001; ++i) {
    const Okamzik t = T0 + i * 1s;
    s.Prijat(n + 2, false, t);  // n + 1 lost
    s.Prijat(n + 3, false, t);
    s.Prijat(n + 4, false, t);
    s.Prijat(n + 5, true, t + std::chrono::milliseconds(i));
    n += 5;
  }
  const auto doby = s.DobyRozbitehoObrazu();
  ASSERT_EQ(doby.size(), 1000u);
  EXPECT_EQ(doby.front(), 2ms);
  EXPECT_EQ(doby.back(), 1001ms);
  EXPECT_EQ(s.Ztraceno(), 1001);
}

TEST(SledovacZvuku, PozdniAOpakovane) {
  SledovacZvuku s;
  const Bajty vzorky{1, 2, 3, 4};
  struct Pripad {
    std::uint32_t n;
    bool hraje;
  };
  const std::vector<Pripad> pripady = {
      {10, true}, {11, true},   {11, false},  {9, false},
      {12, true}, {1000, true}, {500, false},  // 500 behind is still late
      {1, true},                               // far behind: the sender started again
      {2, true},
  };
  for (const auto& c : pripady) {
    const Bajty zprava = ZabalDavkuZvuku(c.n, vzorky);
    const auto d = s.Prijmi(zprava);  // the samples are a view into the message
    EXPECT_EQ(d.has_value(), c.hraje) << c.n;
    if (d) {
      EXPECT_EQ(d->Poradi, c.n);
      EXPECT_EQ(Bajty(d->Vzorky.begin(), d->Vzorky.end()), vzorky);
    }
  }
  EXPECT_EQ(s.Stav(), (StavZvuku{6, 3, 1, 0}));

  // Bare samples of an older sender always play.
  const Bajty holy{'Z', 'D', 0, 0, 0, 1};
  EXPECT_TRUE(s.Prijmi(holy));
  EXPECT_TRUE(s.Prijmi(holy));
  EXPECT_EQ(s.Stav(), (StavZvuku{8, 3, 1, 2}));
}

TEST(SledovacZvuku, RestartAzZaPetiSty) {
  SledovacZvuku s;
  s.Prijmi(ZabalDavkuZvuku(1000, Bajty{0}));
  EXPECT_FALSE(s.Prijmi(ZabalDavkuZvuku(500, Bajty{0})));
  EXPECT_TRUE(s.Prijmi(ZabalDavkuZvuku(499, Bajty{0})));
  EXPECT_EQ(s.Stav().Restartu, 1);
}

Udalost udalost(std::uint8_t druh, std::uint16_t x = 0) {
  Udalost u;
  u.Druh = druh;
  u.X = x;
  return u;
}

TEST(SlucovacPohybu, PohybyKazdeDveMs) {
  SlucovacPohybu s = NovySlucovacPohybu();
  std::vector<std::uint16_t> odesle;
  for (int i = 0; i < 8; ++i) {
    for (const Udalost& u : s.Prisel(T0 + i * 2ms, false, udalost(UdalostPohyb, static_cast<std::uint16_t>(i)))) {
      odesle.push_back(u.X);
    }
  }
  EXPECT_EQ(odesle, (std::vector<std::uint16_t>{0, 4}));  // t = 0 and t = 8 ms
  // The last one (t = 14 ms) goes once 8 ms passed since t = 8 ms.
  EXPECT_FALSE(s.Dozralo(T0 + 15ms));
  const auto zralo = s.Dozralo(T0 + 16ms);
  ASSERT_TRUE(zralo);
  EXPECT_EQ(zralo->X, 7);
  EXPECT_FALSE(s.Dozralo(T0 + 100ms));
}

TEST(SlucovacPohybu, ZadrzenyPohybJdePredOstatnimi) {
  for (std::uint8_t druh : {UdalostKolecko, UdalostKlavesa, UdalostZnak}) {
    SlucovacPohybu s = NovySlucovacPohybu();
    s.Prisel(T0, false, udalost(UdalostPohyb, 1));
    EXPECT_TRUE(s.Prisel(T0 + 2ms, false, udalost(UdalostPohyb, 2)).empty());
    const auto ven = s.Prisel(T0 + 3ms, false, udalost(druh));
    ASSERT_EQ(ven.size(), 2u) << int(druh);
    EXPECT_EQ(ven[0], udalost(UdalostPohyb, 2));
    EXPECT_EQ(ven[1], udalost(druh));
    EXPECT_FALSE(s.Dozralo(T0 + 100ms));
    // Without a held move the event goes alone.
    EXPECT_EQ(s.Prisel(T0 + 101ms, false, udalost(druh)).size(), 1u);
  }
}

TEST(SlucovacPohybu, TlacitkoZahodiZadrzenyPohyb) {
  SlucovacPohybu s = NovySlucovacPohybu();
  s.Prisel(T0, false, udalost(UdalostPohyb, 1));
  s.Prisel(T0 + 2ms, false, udalost(UdalostPohyb, 2));
  const auto ven = s.Prisel(T0 + 3ms, false, udalost(UdalostTlacitko, 9));
  EXPECT_EQ(ven, std::vector<Udalost>{udalost(UdalostTlacitko, 9)});
  EXPECT_FALSE(s.Dozralo(T0 + 100ms));
}

TEST(SlucovacPohybu, ZahlcenyKanalZahazujeJenPohyby) {
  SlucovacPohybu s = NovySlucovacPohybu();
  s.Prisel(T0, false, udalost(UdalostPohyb, 1));
  s.Prisel(T0 + 2ms, false, udalost(UdalostPohyb, 2));  // held
  EXPECT_TRUE(s.Prisel(T0 + 20ms, true, udalost(UdalostPohyb, 3)).empty());
  EXPECT_FALSE(s.Dozralo(T0 + 100ms));  // the held one was dropped too
  for (std::uint8_t druh : {UdalostTlacitko, UdalostKolecko, UdalostKlavesa, UdalostZnak}) {
    EXPECT_EQ(s.Prisel(T0 + 200ms, true, udalost(druh)), std::vector<Udalost>{udalost(druh)}) << int(druh);
  }
}

}  // namespace
}  // namespace prenos
