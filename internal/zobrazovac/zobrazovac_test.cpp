// The view's logic and the arithmetic it shares with the renderer, without an X server.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "zaklad/log.hpp"
#include "zobrazovac/plocha.hpp"
#include "zobrazovac/pomocnik_test.hpp"

using namespace zobrazovac;
using namespace std::chrono_literals;

// The rows follow the NAL header layout after a 00 00 01 start code. In H.264 the low five bits
// hold the type, so 0x67 gives 7, an SPS. In HEVC the type is bits 1 to 6 of the first byte, so
// 0x40, 0x42 and 0x44 give 32, 33 and 34, while 0x46 gives 35, a delimiter. The second HEVC byte
// must say layer 0 and a nonzero temporal value: 0x09 is layer 1. A start code counts only with
// six bytes from its beginning: in eight bytes offset 2 still fits, offset 3 does not.
TEST(Kodek, PoznaPrvniSadaParametru) {
  struct Pripad {
    const char* nazev;
    std::vector<std::uint8_t> data;
    Kodek cekam;
  } pripady[] = {
      {"H.264 SPS za AUD", {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x42, 0xC0}, Kodek::h264},
      {"H.264 SPS se zakázaným bitem", {0, 0, 1, 0xE7, 0x42, 0xC0, 0}, Kodek::zadny},
      {"H.264 jen P-snímek", {0, 0, 0, 1, 0x09, 0x30, 0, 0, 0, 1, 0x41, 0x9A, 0x00}, Kodek::zadny},
      {"HEVC VPS", {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01}, Kodek::hevc},
      {"HEVC SPS", {0, 0, 1, 0x42, 0x01, 0x01, 0x01}, Kodek::hevc},
      {"HEVC PPS", {0, 0, 1, 0x44, 0x01, 0xC1, 0x72}, Kodek::hevc},
      {"HEVC AUD není sada", {0, 0, 1, 0x46, 0x01, 0x10, 0x00}, Kodek::zadny},
      {"HEVC vrstva 1", {0, 0, 1, 0x40, 0x09, 0x0C, 0x01}, Kodek::zadny},
      {"HEVC časová vrstva 0", {0, 0, 1, 0x42, 0x00, 0x01, 0x01}, Kodek::zadny},
      {"5 bajtů nikdy", {0, 0, 1, 0x67, 0x42}, Kodek::zadny},
      {"sada na posledním místě", {0xFF, 0xFF, 0, 0, 1, 0x67, 0x42, 0xC0}, Kodek::h264},
      {"sada až za koncem hledání", {0xFF, 0xFF, 0xFF, 0, 0, 1, 0x67, 0x42}, Kodek::zadny},
      {"první shoda rozhoduje", {0, 0, 1, 0x40, 0x01, 0, 0, 0, 1, 0x67, 0x42, 0}, Kodek::hevc},
  };
  for (const auto& p : pripady) { EXPECT_EQ(rozpoznejKodek(p.data.data(), p.data.size()), p.cekam) << p.nazev; }
}

// The side that limits the fit fills the client area and the other is cut to a whole number, then
// centred. For 1000×1000 the height is 1000·1080/1920 = 562.5, so 562, and the top is (1000−562)/2
// = 219. For 1600×600 the width is 600·1920/1080 = 1066.7, so 1066, and the left is 267.
TEST(Geometrie, CilovyObdelnikZachovaPomerCelymiCisly) {
  struct Pripad {
    int sw, sh, cw, ch;
    bool roztahnout;
    Obdelnik cekam;
  } pripady[] = {
      {1920, 1080, 1000, 1000, false, {0, 219, 1000, 562}},
      {1920, 1080, 1000, 1000, true, {0, 0, 1000, 1000}},
      {1920, 1080, 1280, 800, false, {0, 40, 1280, 720}},
      {1920, 1080, 1600, 600, false, {267, 0, 1066, 600}},
      {1920, 1080, 1920, 1080, false, {0, 0, 1920, 1080}},
      {0, 0, 1280, 800, false, {0, 0, 1280, 800}},  // size not known yet
      {1920, 1080, 0, 0, false, {0, 0, 0, 0}},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(cilovyObdelnik(p.sw, p.sh, p.cw, p.ch, p.roztahnout), p.cekam)
        << p.sw << "x" << p.sh << " v " << p.cw << "x" << p.ch;
  }
}

// Zero is tested because it divides evenly by 350 and 600 and still must stay silent. 240 shows
// that 120 is a single early report and not a period.
TEST(Geometrie, HlaseniRad) {
  for (std::uint32_t n : {1u, 350u, 700u}) EXPECT_TRUE(hlasitZahozeni(n)) << n;
  for (std::uint32_t n : {0u, 2u, 349u, 351u}) EXPECT_FALSE(hlasitZahozeni(n)) << n;
  for (std::uint32_t n : {120u, 600u, 1200u, 1800u}) EXPECT_TRUE(hlasitRadu(n)) << n;
  for (std::uint32_t n : {0u, 1u, 119u, 240u, 601u}) EXPECT_FALSE(hlasitRadu(n)) << n;
}

// The rectangle in the table is at 10, 20 and measures 100×50. Its centre 60, 45 gives 0.5·65535 =
// 32767.5, cut to 32767 with or without the flip. The far edges belong to the rectangle, so 110,
// 70 gives exactly 65535 on both axes.
TEST(Geometrie, PodilVPlose) {
  struct Pripad {
    bool omezit, otocit;
    double x, y;
    Podil cekam;
  } pripady[] = {
      {true, false, -5, -5, {0, 0, true}},            // left of and above, clamped
      {false, false, -5, -5, {0, 0, false}},          // the same without clamp
      {false, false, 110, 70, {65535, 65535, true}},  // right and bottom edges
      {false, false, 60, 45, {32767, 32767, true}},  {false, true, 60, 45, {32767, 32767, true}},
      {false, true, 10, 20, {0, 65535, true}},  // flip: top is 1
      {true, false, 500, 45, {65535, 32767, true}},
  };
  for (const auto& p : pripady) {
    const Podil r = PodilVPlose(p.omezit, p.otocit, p.x, p.y, 10, 20, 100, 50);
    EXPECT_EQ(r.ok, p.cekam.ok) << p.x << "," << p.y;
    EXPECT_EQ(r.x, p.cekam.x) << p.x << "," << p.y;
    EXPECT_EQ(r.y, p.cekam.y) << p.x << "," << p.y;
  }
  // Clamping can't rescue a rectangle with a zero or negative side, since there is nothing to
  // divide by.
  EXPECT_FALSE(PodilVPlose(true, false, 1, 1, 0, 0, 0, 10).ok);
  EXPECT_FALSE(PodilVPlose(true, false, 1, 1, 0, 0, 10, -1).ok);

  // The out-places start at 7, a value neither call yields, so a write on the failing path would
  // show.
  int x = 7, y = 7;
  EXPECT_EQ(podilVPlose(-1, -1, 0, 0, 10, 10, 0, &x, &y), 0);
  EXPECT_EQ(x, 7);  // untouched on failure
  // y = 10 lies on the bottom edge and gives 65535, so this form counts y from the top.
  EXPECT_EQ(podilVPlose(-1, 10, 0, 0, 10, 10, 1, &x, &y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 65535);
}

// Fractions add up over calls: 0.4 and 0.8 send nothing, 1.2 sends one notch and leaves 0.2.
TEST(Kolecko, ZbytkyADoraz) {
  prevodKolecka k;
  EXPECT_EQ(k.Zuby(0.4, 0, false), std::make_pair(0, 0));
  EXPECT_EQ(k.Zuby(0.4, 0, false), std::make_pair(0, 0));
  EXPECT_EQ(k.Zuby(0.4, 0, false), std::make_pair(1, 0));
  EXPECT_NEAR(k.zbytekSvisle, 0.2, 1e-9);
  // The other direction forgets the remainder first.
  EXPECT_EQ(k.Zuby(-0.9, 0, false), std::make_pair(0, 0));
  // Had the 0.2 been kept, the remainder would be −0.7. Both values send zero notches, so only the
  // field tells them apart.
  EXPECT_NEAR(k.zbytekSvisle, -0.9, 1e-9);

  prevodKolecka v;
  // Movement above the limit of 10 is delayed, not lost: 25 sends 10 and keeps 15, then 16 sends
  // 10 and keeps 6, then 6.5 sends 6 and keeps 0.5.
  EXPECT_EQ(v.Zuby(0, 25, false), std::make_pair(0, 10));
  EXPECT_EQ(v.zbytekVodorovne, 15);
  EXPECT_EQ(v.Zuby(0, 1, false), std::make_pair(0, 10));
  EXPECT_EQ(v.Zuby(0, 0.5, false), std::make_pair(0, 6));
  EXPECT_NEAR(v.zbytekVodorovne, 0.5, 1e-9);

  prevodKolecka j;  // fine steps: 50 to a notch
  // −49/50 is cut towards zero; rounding down would send a notch too early. One more step
  // completes −50/50 = −1.
  EXPECT_EQ(j.Zuby(-49, 0, true), std::make_pair(0, 0));
  EXPECT_EQ(j.Zuby(-1, 0, true), std::make_pair(-1, 0));
}

namespace {

// Collects the events a view sends. The handler captures `this`, so the collector must outlive
// every call of that handler.
struct Sber {
  std::mutex m;
  std::vector<prenos::Udalost> udalosti;
  NaVstupy obsluha() {
    return [this](const prenos::Udalost& u) {
      std::lock_guard l(m);
      udalosti.push_back(u);
    };
  }
  // Returns a copy made under the lock, so callers can compare it without holding the lock.
  std::vector<prenos::Udalost> vse() {
    std::lock_guard l(m);
    return udalosti;
  }
};

}  // namespace

// The consecutive ids hold only while nothing else in the process makes a view between the two
// calls.
TEST(Plocha, IdentityALogy) {
  EXPECT_EQ(VychoziPlocha()->Id(), 1u);
  const PlochaPtr a = NovaPlocha();
  const PlochaPtr b = NovaPlocha();
  EXPECT_GT(a->Id(), 1u);
  EXPECT_EQ(b->Id(), a->Id() + 1);

  ZachytLogu log;
  // Lines of view 1 go out without a prefix; other views are named by their id.
  zapisZeZobrazovace(1, "obraz: první");
  zapisZeZobrazovace(a->Id(), "obraz: druhý");
  EXPECT_EQ(log.radky(), (std::vector<std::string>{"obraz: první", fmt::format("plocha {}: obraz: druhý", a->Id())}));
}

// Keys arrive as scan codes and leave as HID usages: 0x11 becomes 0x1A, and 0xE01D, with the
// extended prefix, becomes 0xE4. Moves and buttons keep their code and position fields.
TEST(Plocha, VstupyJdouPresPrevodNaHid) {
  const PlochaPtr p = NovaPlocha();
  Sber sber;
  // Unlike a menu choice, an input event without a handler is dropped and not kept for later.
  prijmiVstup(p->Id(), 4, 0, 0, 0x11, 1, 0, 0, 0);  // no handler yet: nothing
  p->PosilejVstupy(sber.obsluha());
  prijmiVstup(p->Id(), 4, 0, 0, 0x11, 1, 2, 0, 0);
  prijmiVstup(p->Id(), 4, 0, 0, 0xE01D, 0, 0, 0, 0);
  prijmiVstup(p->Id(), 4, 0, 0, 0x59, 1, 0, 0, 0);  // keypad "=" has no usage: dropped
  prijmiVstup(p->Id(), 4, 0, 0, 0x59, 0, 0, 0, 0);
  prijmiVstup(p->Id() + 1000, 4, 0, 0, 0x11, 1, 0, 0, 0);  // unknown view
  // The y of 70000 is narrowed to 16 bits, which leaves 70000 − 65536 = 4464, and not clamped to
  // 65535.
  prijmiVstup(p->Id(), 2, 65535, 70000, 1, 1, 4, 0, 0);
  prijmiVstup(p->Id(), 1, 5, 6, 0, 0, 0, 0, 0);

  prenos::Udalost tlacitko;
  tlacitko.Druh = 2;
  tlacitko.X = 65535;
  tlacitko.Y = static_cast<std::uint16_t>(70000);
  tlacitko.Kod = 1;
  tlacitko.Stisk = true;
  tlacitko.Modifikatory = 4;
  prenos::Udalost pohyb;
  pohyb.Druh = 1;
  pohyb.X = 5;
  pohyb.Y = 6;
  // Comparing the whole list checks the order too, and that the dropped events left nothing
  // behind.
  EXPECT_EQ(sber.vse(),
            (std::vector<prenos::Udalost>{klavesa(hidW, true, 2), klavesa(hidPravyCtrl, false, 0), tlacitko, pohyb}));
}

// The view keeps one wheel converter across calls. The first call sends 10 of 25 and keeps 15; the
// second has 15.4, sends 10 and keeps 5.4; the third adds only horizontal movement, yet sends the
// vertical 5 in the same event.
TEST(Plocha, KoleckoPosilaCeleZuby) {
  const PlochaPtr p = NovaPlocha();
  Sber sber;
  p->PosilejVstupy(sber.obsluha());
  prijmiKolecko(p->Id(), 10, 20, 2, 25, 0, 0);
  prijmiKolecko(p->Id(), 10, 20, 0, 0.4, 0, 0);
  prijmiKolecko(p->Id(), 10, 20, 0, 0, -1, 0);
  const auto u = sber.vse();
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[0].Druh, prenos::UdalostKolecko);
  EXPECT_EQ(u[0].Svisle, 10);
  EXPECT_EQ(u[0].Modifikatory, 2u);
  EXPECT_EQ(u[0].X, 10);
  EXPECT_EQ(u[0].Y, 20);
  EXPECT_EQ(u[1].Svisle, 10);  // the remainder of 15 keeps coming
  EXPECT_EQ(u[2].Svisle, 5);   // a still axis is no turn: the rest goes out with the other one
  EXPECT_EQ(u[2].Vodorovne, -1);
}

TEST(Plocha, CtrlAltDel) {
  const PlochaPtr p = NovaPlocha();
  p->PosliCtrlAltDel();  // no handler: nothing, and nothing kept for a later one

  Sber sber;
  p->PosilejVstupy(sber.obsluha());
  EXPECT_TRUE(sber.vse().empty());
  // The keys go one by one with a pause between them, so the machine sees a real chord.
  const auto zacatek = std::chrono::steady_clock::now();
  p->PosliCtrlAltDel();
  // Six events at 10 ms each make 60 ms, so a pause belongs to each event and not just to the five
  // gaps. Only a lower bound is checked, because a loaded machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - zacatek, 60ms);
  // The usages are 224 left Ctrl, 226 left Alt and 76 Delete. The modifiers (Ctrl 2, Alt 4) show
  // the state after each event: a press includes its own key, a release no longer does.
  EXPECT_EQ(sber.vse(),
            (std::vector<prenos::Udalost>{klavesa(224, true, 2), klavesa(226, true, 6), klavesa(76, true, 6),
                                          klavesa(76, false, 6), klavesa(226, false, 2), klavesa(224, false, 0)}));
}

// A list with a single monitor is announced nowhere. A longer one becomes a status line while no
// monitor hook is installed; with the hook it goes there as a count, and no status line is written
// for "a" and "b".
TEST(Plocha, MonitoryAStav) {
  const PlochaPtr p = NovaPlocha();
  std::vector<std::string> stavy;
  std::vector<int> pocty;
  PriStavu([&](PlochaPtr v, std::string_view t) {
    EXPECT_EQ(v, p);
    stavy.emplace_back(t);
  });
  p->NastavMonitory({{0, "jen jeden"}});
  p->NastavMonitory({{0, "1: 1920×1080"}, {1, "2: 1280×1024"}, {255, "vše"}});
  PriMonitorech([&](PlochaPtr, int n) { pocty.push_back(n); });
  p->NastavMonitory({{0, "jen jeden"}});
  p->NastavMonitory({{0, "a"}, {1, "b"}});
  p->Ukazatel("připojeno");
  // The hooks are shared by the whole process and capture this test's locals by reference, so they
  // must be removed before the test returns.
  PriMonitorech(nullptr);
  PriStavu(nullptr);
  EXPECT_EQ(stavy, (std::vector<std::string>{"obrazovky: 1: 1920×1080 | 2: 1280×1024 | vše", "připojeno"}));
  EXPECT_EQ(pocty, std::vector<int>{2});

  std::vector<std::pair<std::string, int>> faze;
  // A connecting phase reported without a hook is not replayed when one is installed, so only the
  // second phase arrives.
  p->Cekani("bez háčku", 1);
  PriCekani([&](PlochaPtr, std::string_view t, int k) { faze.emplace_back(t, k); });
  p->Cekani("hledám", 2);
  PriCekani(nullptr);
  EXPECT_EQ(faze, (std::vector<std::pair<std::string, int>>{{"hledám", 2}}));
}

// A choice made before its handler is there (the control channel not open yet) reaches the handler
// once it is: the last one of its kind.
TEST(Plocha, VyberyVolajiObsluhu) {
  const PlochaPtr p = NovaPlocha();
  std::vector<int> m, k, z;
  p->VyberMonitor(1);
  p->VyberMonitor(2);
  p->PriVyberuMonitoru([&](int i) { m.push_back(i); });
  p->PriVyberuKvality([&](int i) { k.push_back(i); });
  p->PriVyberuZvuku([&](int i) {
    z.push_back(i);
    p->PriVyberuZvuku(nullptr);  // the handler runs without the view's lock
  });
  p->VyberMonitor(255);
  p->VyberKvalitu(2);
  p->VyberZvuk(1);
  p->VyberZvuk(0);
  // The choice 1 never arrives, because 2 replaced it while both waited; 2 is delivered as soon as
  // the handler is set, before 255 is picked.
  EXPECT_EQ(m, (std::vector<int>{2, 255}));
  EXPECT_EQ(k, std::vector<int>{2});
  // Only 1 was delivered: its handler removed itself, so the later 0 found none and is waiting.
  EXPECT_EQ(z, std::vector<int>{1});
  // The handler took itself away: the next choice waits for the next one.
  p->PriVyberuZvuku([&](int i) { z.push_back(i); });
  EXPECT_EQ(z, (std::vector<int>{1, 0}));
}

// The shortcut hooks run on another thread, so results come back through promises. Each promise
// can be set only once; a hook called twice would make `set_value` throw.
TEST(Plocha, ZkratkyVolajiHackyNaNoveUloze) {
  const PlochaPtr p = NovaPlocha();
  chceZavritRelaciZOkna(p->Id());  // no hook: nothing
  std::promise<std::pair<std::thread::id, PlochaPtr>> cela;
  std::promise<int> smer;
  PriCeleObrazovce([&](PlochaPtr v) { cela.set_value({std::this_thread::get_id(), v}); });
  PriSousednimMonitoru([&](PlochaPtr, int s) { smer.set_value(s); });
  chceCelouObrazovkuZOkna(p->Id());
  chceSousedniMonitorZOkna(p->Id(), -1);
  auto f = cela.get_future();
  // The bounded wait comes before `get()`, which would block for good if the hook never ran.
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  const auto [vlakno, v] = f.get();
  EXPECT_NE(vlakno, std::this_thread::get_id());
  EXPECT_EQ(v, p);
  auto s = smer.get_future();
  ASSERT_EQ(s.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(s.get(), -1);
  PriCeleObrazovce(nullptr);
  PriSousednimMonitoru(nullptr);
}

// The inner scope drops the only reference held here. If the registry owned its views, this one
// would survive and the event would still reach the collector, which is declared outside the scope
// to be checked afterwards.
TEST(Plocha, ZahozenaPlochaZmiziZRejstriku) {
  Sber sber;
  std::uint64_t id = 0;
  {
    const PlochaPtr p = NovaPlocha();
    id = p->Id();
    p->PosilejVstupy(sber.obsluha());
  }
  prijmiVstup(id, 1, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(sber.vse().empty());
  const PlochaPtr dalsi = NovaPlocha();
  EXPECT_GT(dalsi->Id(), id);  // ids are never reused
}

TEST(Obraz, SnimkyPredOknemSeZahazuji) {
  const PlochaPtr p = NovaPlocha();
  ZachytLogu log;
  const std::uint8_t snimek[] = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x28};
  // Dropped frames are counted per run and reported at 120, so 121 frames give one line; the first
  // drop is silent here.
  for (int i = 0; i < 121; ++i) p->Ukaz(snimek, true);
  p->Ukaz({}, true);  // empty frames are ignored, not counted
  EXPECT_EQ(log.radky(), std::vector<std::string>{fmt::format(
                             "plocha {}: obraz: snímky chodí, ale okno ještě nestojí — 120krát za sebou", p->Id())});
}

// Each change is logged even though the view has no window yet.
TEST(Obraz, RoztazeniSeHlasi) {
  const PlochaPtr p = NovaPlocha();
  ZachytLogu log;
  p->Roztahni(true);
  p->Roztahni(false);
  EXPECT_EQ(log.radky(),
            (std::vector<std::string>{fmt::format("plocha {}: obraz: roztahuji přes celé okno", p->Id()),
                                      fmt::format("plocha {}: obraz: vejdu se se zachovaným poměrem", p->Id())}));
}

// 3 is both bits together, 1 for H.264 and 2 for HEVC, so the test needs a libavcodec with both
// decoders.
TEST(Obraz, UmiObaKodeky) { EXPECT_EQ(UmimKodeky(), 3); }
