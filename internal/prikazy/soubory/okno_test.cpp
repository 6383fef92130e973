#include "prikazy/soubory/okno.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prenos/zpravy.hpp"

namespace prikazy {

struct PruhledOkna {
  static std::uint64_t velikost(const RizeniOkna& r) { return r.velikostOkna_; }
  static bool pomalyStart(const RizeniOkna& r) { return r.pomalyStart_; }
};

namespace {

using namespace std::chrono_literals;
using zaklad::Trvani;

constexpr std::uint64_t KiB = 1024;

StavLinky vyvazeny(Trvani odezva) {
  // 3,000 kbit/s spare: 187,500 B/s for files, 18,750 B at 100 ms.
  return {.Odezva = odezva, .ObrazTece = true, .Kapacita = 8000, .Kodek = 5000, .Rezim = prenos::RezimVyvazeny};
}

TEST(OknoPrenosu, RezimyAMeze) {
  struct pripad {
    const char* co;
    StavLinky s;
    std::uint64_t velikost;
    std::uint64_t okno;
    bool vede;
  };
  const StavLinky plny{
      .Odezva = 100ms, .ObrazTece = true, .Kapacita = 8000, .Kodek = 5000, .Rezim = prenos::RezimPlnyObraz};
  auto s = [](StavLinky z, auto zmena) {
    zmena(z);
    return z;
  };
  const std::vector<pripad> pripady = {
      {"bez obrazu, odezva 0 = 50 ms", {.BezObrazu = true}, 0, NejvetsiOkno, false},
      {"nejvyšší rychlost, 20 ms",
       {.Odezva = 20ms, .ObrazTece = true, .FrontaObrazu = 1 << 20, .Rezim = 1},
       0,
       NejvetsiOkno,
       false},
      {"nejvyšší rychlost, 5 ms", {.Odezva = 5ms, .Rezim = 1}, 0, 256 * KiB, false},
      {"nejvyšší rychlost, 0,2 ms", {.Odezva = 200us, .Rezim = 1}, 0, NejmensiOkno, false},
      {"plný obraz, rozpočet pod stropem", plny, 0, 18'750, false},
      {"plný obraz, kapacita neznámá",
       s(plny,
         [](auto& z) {
           z.Kapacita = 0;
           z.Kodek = 3000;
           z.Odezva = 1s;
         }),
       0, 187'500, false},
      {"plný obraz, kapacita pod kodekem", s(plny, [](auto& z) { z.Kapacita = 4000; }), 0, NejmensiOkno, false},
      {"plný obraz, kodek 0", s(plny, [](auto& z) { z.Kodek = 0; }), 0, NejmensiOkno, false},
      {"plný obraz, fronta právě na mezi", s(plny, [](auto& z) { z.FrontaObrazu = MezFrontyObrazu; }), 0, 18'750,
       false},
      {"plný obraz, fronta nad mezí",
       s(plny,
         [](auto& z) {
           z.FrontaObrazu = MezFrontyObrazu + 1;
           z.Odezva = 1s;
         }),
       0, NejmensiOkno, false},
      {"plný obraz, obraz neteče", s(plny, [](auto& z) { z.ObrazTece = false; }), 0, NejvetsiOkno, false},
      {"plný obraz, ale technik nevidí", s(plny, [](auto& z) { z.BezObrazu = true; }), 0, NejvetsiOkno, false},
      {"vyvážený, bez okna podlaha", vyvazeny(100ms), 0, 18'750, true},
      {"vyvážený, okno nad podlahou", vyvazeny(100ms), 500'000, 500'000, true},
      {"vyvážený, okno nad stropem", vyvazeny(100ms), 4 << 20, NejvetsiOkno, true},
      {"vyvážený, obraz neteče, fronta plná",
       s(vyvazeny(1s),
         [](auto& z) {
           z.ObrazTece = false;
           z.FrontaObrazu = MezFrontyObrazu + 1;
         }),
       0, NejmensiOkno, true},
      {"režim 7 je vyvážený", s(vyvazeny(100ms), [](auto& z) { z.Rezim = 7; }), 0, 18'750, true},
  };
  for (const auto& p : pripady) { EXPECT_EQ(VyberOkna(p.s, p.velikost), std::make_pair(p.okno, p.vede)) << p.co; }
  EXPECT_EQ(OknoPrenosu(plny), 18'750u);
  EXPECT_EQ(OknoPrenosu(s(plny,
                          [](auto& z) {
                            z.ObrazTece = false;
                            z.FrontaObrazu = 1 << 20;
                          })),
            NejvetsiOkno);
}

TEST(OknoPrenosu, StavLinkyZeSledovani) {
  // The technician's application: no link function.
  StavLinky s = stavLinkyTed(0ns);
  EXPECT_TRUE(s.BezObrazu);
  EXPECT_EQ(s.Odezva, 0ns);
  EXPECT_EQ(stavLinkyTed(30ms).Odezva, 30ms);

  SledujLinku([] { return vyvazeny(20ms); });
  SledujFrontuObrazu([] { return std::uint64_t{70'000}; });
  s = stavLinkyTed(5ms);
  EXPECT_FALSE(s.BezObrazu);
  EXPECT_EQ(s.Odezva, 20ms);
  EXPECT_EQ(s.FrontaObrazu, 70'000u);
  EXPECT_EQ(s.Kodek, 5000);
  EXPECT_EQ(stavLinkyTed(80ms).Odezva, 80ms);  // the sender's longest wait counts as a round trip
  SledujLinku({});
  SledujFrontuObrazu({});
}

// A sender's transfer on a fake clock: messages handed over, the buffer reported back.
struct Prenos {
  zaklad::FalesneHodiny hodiny;
  std::vector<std::string> log;
  RizeniOkna r = NoveRizeniOkna([this](std::string_view radek) { log.emplace_back(radek); });
  std::uint64_t poslano = 0;

  void posli(std::uint64_t bajtu) {
    r.Odeslano(hodiny.ted(), bajtu);
    poslano += bajtu;
  }
  // All but `zbyva` bytes left the buffer, with the association's round trip `odezva`.
  void odeslo(std::uint64_t zbyva, Trvani odezva) { r.Vyrovnavka(zbyva, odezva, hodiny.ted()); }
  std::uint64_t strop(const StavLinky& s) { return r.Strop(s, hodiny.ted()); }
};

TEST(RizeniOkna, PomalyStartRusteOPotvrzenePakOKusNaOkno) {
  Prenos p;
  const StavLinky s = vyvazeny(100ms);
  EXPECT_EQ(p.strop(s), 18'750u);  // starts at the floor
  EXPECT_TRUE(PruhledOkna::pomalyStart(p.r));
  for (int i = 0; i < 4; ++i) p.posli(16 * KiB);
  p.odeslo(2 * 16 * KiB, 40ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), 18'750u + 32 * KiB);
  EXPECT_EQ(p.r.Zakladna(p.hodiny.ted()), 40ms);
  // A report that ends inside a message changes nothing until that message has left.
  p.odeslo(16 * KiB + 1, 40ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), 18'750u + 32 * KiB);
  // A report of more than this transfer sent is someone else's.
  p.odeslo(p.poslano + 1, 40ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), 18'750u + 32 * KiB);

  p.odeslo(0, 44ms);  // within base + prah/2
  EXPECT_EQ(PruhledOkna::velikost(p.r), 18'750u + 64 * KiB);
  EXPECT_EQ(p.strop(s), 18'750u + 64 * KiB);
  for (int i = 0; i < 4; ++i) p.posli(16 * KiB);
  p.odeslo(0, 40ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), 18'750u + 128 * KiB);
  // At 128 KiB slow start ends: one chunk more per window delivered.
  for (int i = 0; i < 4; ++i) p.posli(16 * KiB);
  p.odeslo(0, 40ms);
  EXPECT_FALSE(PruhledOkna::pomalyStart(p.r));
  const std::uint64_t w = 18'750u + 128 * KiB;
  EXPECT_EQ(PruhledOkna::velikost(p.r), w + static_cast<std::uint64_t>(64.0 * KiB * 16 * KiB / static_cast<double>(w)));
}

TEST(RizeniOkna, VzestupOdezvyKoncPomalehoStartuAPuleni) {
  Prenos p;
  const StavLinky s = vyvazeny(100ms);
  p.strop(s);
  p.posli(16 * KiB);
  p.posli(16 * KiB);
  p.odeslo(16 * KiB, 40ms);
  // Above base + prah/2 (45 ms) but not above base + prah (50 ms): slow start ends, the window grows.
  p.odeslo(0, 46ms);
  EXPECT_FALSE(PruhledOkna::pomalyStart(p.r));
  const std::uint64_t w = PruhledOkna::velikost(p.r);
  EXPECT_GT(w, 18'750u + 16 * KiB);

  // Above base + prah: halved once per round trip, the floor back at the next Strop.
  for (int i = 0; i < 3; ++i) p.posli(16 * KiB);
  p.odeslo(2 * 16 * KiB, 51ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), w / 2);
  p.hodiny.posun(50ms);
  p.odeslo(16 * KiB, 60ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), w / 2);
  p.hodiny.posun(10ms);
  p.odeslo(0, 60ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), w / 4);
  EXPECT_EQ(p.strop(s), 18'750u);

  // Without an SCTP figure the round trip is the time since the last message left.
  p.posli(16 * KiB);
  p.hodiny.posun(300ms);
  p.odeslo(0, 0ns);
  EXPECT_EQ(PruhledOkna::velikost(p.r), 18'750u / 2);
}

TEST(RizeniOkna, PlnaFrontaObrazuPuliANavratDoVyvazenehoZacinaZnovu) {
  Prenos p;
  StavLinky s = vyvazeny(1s);  // floor 187,500
  s.Kodek = 1000;
  s.Kapacita = 0;  // 62,500 B/s: floor 62,500 at 1 s
  p.strop(s);
  for (int i = 0; i < 20; ++i) p.posli(16 * KiB);
  p.odeslo(0, 40ms);  // slow start: + 320 KiB
  EXPECT_EQ(PruhledOkna::velikost(p.r), 62'500u + 320 * KiB);
  const std::uint64_t w = PruhledOkna::velikost(p.r);
  // A full video queue: halved, then the floor of a full queue (16 KiB) is below it.
  s.FrontaObrazu = MezFrontyObrazu + 1;
  EXPECT_EQ(p.strop(s), w / 2);
  EXPECT_EQ(p.strop(s), w / 2);  // not again within the round trip (40 ms)
  p.hodiny.posun(40ms);
  EXPECT_EQ(p.strop(s), w / 4);

  // Full picture: the controller steps aside and keeps its window.
  s.Rezim = prenos::RezimPlnyObraz;
  EXPECT_EQ(p.strop(s), NejmensiOkno);
  EXPECT_EQ(PruhledOkna::velikost(p.r), w / 4);
  // Back in the balanced mode: slow start again, and the halving is not held off by the last one.
  s.Rezim = prenos::RezimVyvazeny;
  EXPECT_EQ(p.strop(s), w / 8);
  EXPECT_FALSE(PruhledOkna::pomalyStart(p.r));  // the halving ended it
}

TEST(RizeniOkna, BezVzorkuPuliKazdyVypocet) {
  Prenos p;
  StavLinky s = vyvazeny(1s);
  s.Kodek = 1000;
  s.Kapacita = 0;
  p.strop(s);
  for (int i = 0; i < 40; ++i) p.posli(16 * KiB);
  // No round trip sampled yet: a full video queue halves at every computation, down to the floor.
  StavLinky plna = s;
  plna.FrontaObrazu = MezFrontyObrazu + 1;
  plna.ObrazTece = false;
  EXPECT_EQ(p.strop(plna), 31'250u);
  EXPECT_EQ(p.strop(plna), NejmensiOkno);
}

TEST(RizeniOkna, TechnikBezLinkyMaStropNejdelsihoCekani) {
  Prenos p;
  StavLinky s = stavLinkyTed(0ns);
  EXPECT_EQ(p.strop(s), NejvetsiOkno);
  for (int i = 0; i < 8; ++i) p.posli(16 * KiB);
  p.odeslo(0, 5ms);
  EXPECT_EQ(PruhledOkna::velikost(p.r), 0u);  // the controller never ran
  s = stavLinkyTed(5ms);
  EXPECT_EQ(p.strop(s), 256 * KiB);
}

TEST(RizeniOkna, HlaseniNejvyssJednouZaPetSekund) {
  Prenos p;
  StavLinky s = vyvazeny(100ms);
  p.strop(s);
  p.posli(16 * KiB);
  p.hodiny.posun(12ms);
  p.odeslo(0, 0ns);
  p.hodiny.posun(4s);
  p.strop(s);
  s.BezObrazu = true;
  s.Rezim = prenos::RezimRychlost;
  p.hodiny.posun(1s - 12ms);
  p.strop(s);
  EXPECT_EQ(p.log,
            (std::vector<std::string>{"okno 18 kB (vyvážený), odezva 0s, základna 0s",
                                      "okno 1024 kB (nejvyšší rychlost, bez obrazu), odezva 12ms, základna 12ms"}));
}

}  // namespace
}  // namespace prikazy
