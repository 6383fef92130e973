// Capture of a real X server (a private Xvfb): the stream that comes out is read
// back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "prenos/zebricek.hpp"
#include "snimac/obrazovka.hpp"
#include "snimac/pomoc_test.hpp"
#include "snimac/snimac.hpp"
#include "snimac/snimani.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"

namespace snimac {
namespace {

using namespace std::chrono_literals;

// One collected segment of the stream. The capture feeding it stops before it goes.
struct Sber {
  ~Sber() { ZastavVysilani(); }

  std::mutex m;
  std::condition_variable cv;
  zaklad::Bajty proud;
  std::vector<bool> klicove;
  std::vector<zaklad::Okamzik> kdy;

  ZpetneVolaniSnimku volani() {
    return [this](zaklad::Bajty b, bool k) {
      std::lock_guard l(m);
      proud.insert(proud.end(), b.begin(), b.end());
      klicove.push_back(k);
      kdy.push_back(std::chrono::steady_clock::now());
      cv.notify_all();
    };
  }
  bool pockejNa(std::size_t n, zaklad::Trvani kolik = 20s) {
    std::unique_lock l(m);
    return cv.wait_for(l, kolik, [&] { return klicove.size() >= n; });
  }
  std::size_t pocet() {
    std::lock_guard l(m);
    return klicove.size();
  }
  void uloz(const std::string& soubor) {
    std::lock_guard l(m);
    test::zapisSoubor(soubor, proud);
  }
};

// Stops capture before the X server of the test goes away (declared after it).
struct ZastavNaKonci {
  ~ZastavNaKonci() { ZastavVysilani(); }
};

class SnimaniX11 : public ::testing::Test {
 protected:
  void TearDown() override {
    ZastavVysilani();
    OmezKodek(false);
  }
  test::Slozka slozka_;
};

class SnimaniX11Kodek : public SnimaniX11, public ::testing::WithParamInterface<bool> {};

TEST_P(SnimaniX11Kodek, PohyblivaObrazovkaAKlicovySnimekNaZadost) {
  const bool h264 = GetParam();
  const std::string format = h264 ? "h264" : "hevc";
  test::XServer x(640, 480);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  test::Pohyb pohyb;
  OmezKodek(h264);
  Sber s;
  ASSERT_TRUE(SpustVysilani(30, 2000, 0, 0, s.volani()));
  ASSERT_TRUE(s.pockejNa(15));
  const std::size_t zadost = s.pocet();
  ASSERT_TRUE(PozadejOKlicovySnimek());
  ASSERT_TRUE(s.pockejNa(zadost + 15));
  ZastavVysilani();
  EXPECT_FALSE(PozadejOKlicovySnimek());

  std::vector<bool> klicove;
  {
    std::lock_guard l(s.m);
    klicove = s.klicove;
  }
  EXPECT_TRUE(klicove[0]);
  std::size_t klicovychPoZadosti = 0;
  for (std::size_t i = zadost; i < klicove.size(); ++i) klicovychPoZadosti += klicove[i];
  EXPECT_GE(klicovychPoZadosti, 1u);

  const std::string soubor = slozka_ / ("obrazovka." + format);
  s.uloz(soubor);
  test::Rozbor r = test::rozeber(soubor, format);
  EXPECT_EQ(r.chyby, "");
  EXPECT_EQ(r.kodek, format);
  EXPECT_EQ(r.sirka, 640);
  EXPECT_EQ(r.vyska, 480);
  EXPECT_EQ(r.snimku, static_cast<int>(klicove.size()));
  EXPECT_EQ(test::dekodujChyby(soubor, format), "");

  auto casy = CasyStartu();
  EXPECT_TRUE(casy.Uplne);
  EXPECT_LE(casy.Duplikace, casy.Kodovac);
  EXPECT_LE(casy.Kodovac, casy.PrvniSnimek);
  EXPECT_EQ(ZjistenyStroj().Kodek, h264 ? "H.264 (softwarově)" : "HEVC (softwarově)");
  FaktaObrazu o = ZjistenyObraz();
  EXPECT_EQ(o.Sirka, 640);
  EXPECT_EQ(o.Vyska, 480);
  EXPECT_EQ(o.Fps, 30);
  EXPECT_FALSE(Skoncilo().second);
}

INSTANTIATE_TEST_SUITE_P(Kodeky, SnimaniX11Kodek, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "H264" : "HEVC"; });

// A still screen gives no frames; a key-frame request then brings the repeats of
// the last desktop: three key frames, the gaps growing. Frames arrive in order, so a
// still screen that gave frames would have put non-key ones among them.
TEST_F(SnimaniX11, StojiciObrazovkaKlicoveSnimkyZOpakovace) {
  test::XServer x(320, 240);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  test::Pohyb::namaluj(0x3060A0, 0, 0, 320, 240);
  OmezKodek(true);
  Sber s;
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, s.volani()));
  ASSERT_TRUE(s.pockejNa(1));
  ASSERT_TRUE(PozadejOKlicovySnimek());
  ASSERT_TRUE(s.pockejNa(4, 5s));
  ZastavVysilani();
  std::lock_guard l(s.m);
  ASSERT_EQ(s.klicove.size(), 4u);
  EXPECT_EQ(s.klicove, (std::vector<bool>{true, true, true, true}));
  // The growing gaps between the repeats are the repeater's, counted on a fake clock in its tests.
  test::zapisSoubor(slozka_ / "s.h264", s.proud);
  EXPECT_EQ(test::dekodujChyby(slozka_ / "s.h264", "h264"), "");
}

// The X source on the test's clock (the waits for the server stay real): a change is taken as
// soon as the server reports it, unless the last picture is less than an interval old, and a still
// screen gives nothing. The clock never moves while a wait runs, so a picture that came only at a
// next tick would not come at all.
TEST_F(SnimaniX11, ZmenaSeBereHnedAleNeDrivNezPoIntervalu) {
  test::XServer x(320, 240);
  ASSERT_TRUE(x.bezi());
  test::Pohyb::namaluj(0x3060A0, 0, 0, 320, 240);
  zaklad::FalesneHodiny h;
  auto z = novyZdrojX11(33ms, h);
  ASSERT_TRUE(z->otevri());
  ASSERT_TRUE(z->zdvoj(0, {0, 0, 320, 240, {}}));
  ASSERT_EQ(z->ziskej(0, 0ms).stav, Ziskani::Snimek);  // the first picture, whole

  const struct {
    const char* co;
    zaklad::Trvani posun;  // of the clock before the step
    bool zmena;            // a square painted in rows 100-139
    zaklad::Trvani cekej;
    Ziskani ocekavano;
  } kroky[] = {
      {"klid", 10s, false, 200ms, Ziskani::Vyprselo},
      {"změna po dlouhém klidu", 0ms, true, 20s, Ziskani::Snimek},
      {"změna 50 ms po minulém snímku", 50ms, true, 20s, Ziskani::Snimek},
      // Late by 17 ms against the one before: still a whole interval after it.
      {"změna 32 ms po minulém snímku", 32ms, true, 20s, Ziskani::Vyprselo},
      {"o 1 ms později", 1ms, false, 0ms, Ziskani::Snimek},
      {"klid po snímku", 1s, false, 200ms, Ziskani::Vyprselo},
  };
  std::uint32_t barva = 0xC02020;
  for (const auto& k : kroky) {
    SCOPED_TRACE(k.co);
    h.posun(k.posun);
    if (k.zmena) test::Pohyb::namaluj(barva ^= 0xFFFFFF, 100, 100, 40, 40);
    const Ziskano g = z->ziskej(0, k.cekej);
    ASSERT_EQ(g.stav, k.ocekavano);
    if (g.stav == Ziskani::Snimek) {
      EXPECT_FALSE(g.zmena.vse());
      EXPECT_TRUE(g.zmena.zasahuje(100, 139));
      EXPECT_FALSE(g.zmena.zasahuje(0, 99));
      EXPECT_FALSE(g.zmena.zasahuje(140, 239));
    }
  }
}

// The capture loop on a clock that stands after the first picture: a change still comes out as a
// frame, so the loop waits for the server, not for a tick.
TEST_F(SnimaniX11, SmyckaBerePoKliduZmenuBezTiku) {
  test::XServer x(320, 240);
  ASSERT_TRUE(x.bezi());
  test::Pohyb::namaluj(0x3060A0, 0, 0, 320, 240);
  zaklad::FalesneHodiny h;
  nastavZdroj([&h](zaklad::Trvani interval) { return novyZdrojX11(interval, h); });
  struct Vrat {
    ~Vrat() {
      ZastavVysilani();
      nastavZdroj(nullptr);
    }
  } vrat;
  OmezKodek(true);
  Sber s;
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, s.volani()));
  ASSERT_TRUE(s.pockejNa(1));
  h.posun(5s);
  test::Pohyb::namaluj(0xC02020, 100, 100, 40, 40);
  ASSERT_TRUE(s.pockejNa(2));
  std::lock_guard l(s.m);
  EXPECT_EQ(s.klicove, (std::vector<bool>{true, false}));
}

// Changes in bands one after another, each its own frame: every frame converts only the rows its
// damage covered into the planes of the frame before, so the last picture holds each band as last
// painted and the rest as at the start (240 rows coded as 224: the rows are scaled too).
TEST_F(SnimaniX11, ZmenyVPasechSkladajiObraz) {
  test::XServer x(320, 240);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  constexpr std::uint32_t Pozadi = 0x3060A0, Cervena = 0xC02020, Zelena = 0x20C020;
  test::Pohyb::namaluj(Pozadi, 0, 0, 320, 240);
  OmezKodek(true);
  Sber s;
  ASSERT_TRUE(SpustVysilani(30, 1000, 0, 0, s.volani()));
  ASSERT_TRUE(s.pockejNa(1));
  const struct {
    std::uint32_t barva;
    int y;
  } kroky[] = {{Cervena, 40}, {Zelena, 160}, {Pozadi, 40}, {Zelena, 100}};
  for (const auto& k : kroky) {
    const std::size_t pred = s.pocet();
    test::Pohyb::namaluj(k.barva, 0, k.y, 320, 30);
    ASSERT_TRUE(s.pockejNa(pred + 1));
  }
  ZastavVysilani();
  s.uloz(slozka_ / "pasy.h264");
  const test::Obraz o = test::posledniSnimek(slozka_ / "pasy.h264", "h264");
  ASSERT_EQ(o.vyska, 224) << o.chyby;
  // Rows of the screen at the middle of each band and between them, in the coded picture.
  const struct {
    int y;
    std::uint32_t barva;
  } ocekavane[] = {{10, Pozadi},  {55, Pozadi},  {85, Pozadi}, {115, Zelena},
                   {140, Pozadi}, {175, Zelena}, {220, Pozadi}};
  for (const auto& c : ocekavane) {
    for (const int sloupec : {5, 160, 314}) {
      EXPECT_TRUE(o.jeBarva(sloupec, c.y * 224 / 240, c.barva)) << "řádek " << c.y << ", sloupec " << sloupec;
    }
  }
}

// Two RandR monitors: listed, composed into one picture (black where none lies),
// and captured one by one.
TEST_F(SnimaniX11, DvaMonitory) {
  test::XServer x(1280, 720);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  OmezKodek(true);
  test::Pohyb::namaluj(0xC02020, 0, 0, 640, 720);
  test::Pohyb::namaluj(0x20C020, 640, 0, 640, 360);
  test::Pohyb::namaluj(0x2020C0, 640, 360, 640, 360);

  struct Zachyt {
    int sirka = 0, vyska = 0;
    test::Obraz obraz;
  };
  // A capture of `monitor` past its first frame: a mark in the top left corner of each monitor
  // (away from the colours checked) changes the picture, and its frame is the last one decoded.
  std::uint32_t znacka = 0xFFFFFF;
  auto zachyt = [&](int monitor, const std::string& jmeno) {
    Sber s;
    EXPECT_TRUE(SpustVysilani(30, 2000, 0, monitor, s.volani()));
    EXPECT_TRUE(s.pockejNa(1));
    znacka ^= 0x00FF00;
    test::Pohyb::namaluj(znacka, 0, 0, 8, 8);
    test::Pohyb::namaluj(znacka, 640, 0, 8, 8);
    EXPECT_TRUE(s.pockejNa(2)) << "změna obrazu nepřinesla snímek";
    ZastavVysilani();
    s.uloz(slozka_ / jmeno);
    Zachyt z;
    z.obraz = test::posledniSnimek(slozka_ / jmeno, "h264");
    z.sirka = z.obraz.sirka;
    z.vyska = z.obraz.vyska;
    return z;
  };

  // One monitor: "all composed" is that monitor.
  auto [jeden, ok1] = SeznamMonitoru();
  ASSERT_TRUE(ok1);
  ASSERT_EQ(jeden.size(), 1u);
  EXPECT_TRUE(jeden[0].Primarni);
  Zachyt cely = zachyt(255, "cely.h264");
  EXPECT_EQ(cely.sirka, 1280);
  EXPECT_EQ(cely.vyska, 704);
  EXPECT_TRUE(cely.obraz.jeBarva(960, 520, 0x2020C0));

  ASSERT_EQ(x.xrandr({"--setmonitor", "L", "640/170x720/190+0+0", "screen"}).kod, 0);
  ASSERT_EQ(x.xrandr({"--setmonitor", "P", "640/170x360/95+640+0", "none"}).kod, 0);
  auto [dva, ok2] = SeznamMonitoru();
  ASSERT_TRUE(ok2);
  ASSERT_EQ(dva.size(), 2u);
  EXPECT_EQ(dva[0].Jmeno, "1 · L");
  EXPECT_TRUE(dva[0].Primarni);
  EXPECT_EQ(dva[1].Jmeno, "2 · P");
  EXPECT_FALSE(dva[1].Primarni);
  EXPECT_EQ(dva[1].X, 640);
  EXPECT_EQ(dva[1].Vyska, 360);

  Zachyt slozeny = zachyt(255, "slozeny.h264");
  EXPECT_EQ(slozeny.sirka, 1280);
  EXPECT_EQ(slozeny.vyska, 704);
  EXPECT_TRUE(slozeny.obraz.jeBarva(320, 350, 0xC02020));
  EXPECT_TRUE(slozeny.obraz.jeBarva(960, 170, 0x20C020));
  // Below the smaller monitor: not any monitor's picture, so black.
  EXPECT_TRUE(slozeny.obraz.jeBarva(960, 520, 0x000000));

  Zachyt druhy = zachyt(1, "druhy.h264");
  EXPECT_EQ(druhy.sirka, 640);
  EXPECT_EQ(druhy.vyska, 352);
  EXPECT_TRUE(druhy.obraz.jeBarva(320, 176, 0x20C020));

  // An index the desktop does not have captures the first monitor.
  Zachyt treti = zachyt(3, "treti.h264");
  EXPECT_EQ(treti.sirka, 640);
  EXPECT_EQ(treti.vyska, 704);
  EXPECT_TRUE(treti.obraz.jeBarva(320, 350, 0xC02020));
}

// A mode change under a running capture, smaller and back: the capture reports it and grabs no
// more of the old layout (nor fails over it); started again, as its owner does, the stream has the
// new size.
TEST_F(SnimaniX11, ZmenaVelikostiObrazovky) {
  test::XServer x(640, 480);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  ASSERT_EQ(x.xrandr({"--newmode", "480x320", "0", "480", "0", "0", "0", "320", "0", "0", "0"}).kod, 0);
  ASSERT_EQ(x.xrandr({"--addmode", "screen", "480x320"}).kod, 0);
  OmezKodek(true);
  testy::ZachytLogu log;
  std::atomic<int> zmen = 0;
  PriZmeneObrazovky([&] { ++zmen; });
  struct Odeber {
    ~Odeber() { PriZmeneObrazovky(nullptr); }
  } odeber;
  test::Pohyb pohyb;

  auto s = std::make_unique<Sber>();
  ASSERT_TRUE(SpustVysilani(30, 2000, 0, 0, s->volani()));
  ASSERT_TRUE(s->pockejNa(3));
  struct Krok {
    std::string rezim;
    int sirka, vyska;
  };
  int krok = 0;
  for (const Krok& k : {Krok{"480x320", 480, 320}, Krok{"640x480", 640, 480}}) {
    SCOPED_TRACE(k.rezim);
    ASSERT_EQ(x.xrandr({"--output", "screen", "--mode", k.rezim}).kod, 0);
    ASSERT_TRUE(testy::pockej([&] { return zmen > krok; }));
    // Nothing of the old layout comes any more, though the picture keeps moving: the loop only
    // waits for its restart (frames in the encoder may still come out, no new ones).
    const std::size_t pred = s->pocet();
    ASSERT_TRUE(testy::pockej([] { return Faze().first == "čekání na nové spuštění po změně obrazovky"; }))
        << Faze().first;
    EXPECT_LE(s->pocet(), pred + 3);
    EXPECT_FALSE(Skoncilo().second);

    auto [monitory, ok] = SeznamMonitoru();
    ASSERT_TRUE(ok);
    ASSERT_EQ(monitory.size(), 1u);
    EXPECT_EQ(std::pair(monitory[0].Sirka, monitory[0].Vyska), std::pair(k.sirka, k.vyska));

    ZastavVysilani();
    s = std::make_unique<Sber>();
    ASSERT_TRUE(SpustVysilani(30, 2000, 0, 0, s->volani()));
    ASSERT_TRUE(s->pockejNa(5));
    const std::string soubor = slozka_ / (k.rezim + ".h264");
    s->uloz(soubor);
    const test::Rozbor r = test::rozeber(soubor, "h264");
    EXPECT_EQ(std::pair(r.sirka, r.vyska), std::pair(k.sirka, k.vyska)) << r.chyby;
    ++krok;
  }
  EXPECT_EQ(zmen.load(), 2) << "one report for each change";
  for (const std::string& r : log.radky()) EXPECT_EQ(r.find("✗ snímání"), std::string::npos) << r;
}

// A rung change is a stop and a start with the rung's size, rate and bit rate.
TEST_F(SnimaniX11, ZmenaRunguRestartujeSnimani) {
  test::XServer x(1920, 1080);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  test::Pohyb pohyb;
  OmezKodek(true);
  struct Rung {
    int cislo;
    int sirka, vyska;  // expected in the stream
  } rungy[] = {{1, 1920, 1056}, {5, 0, 0}};
  const auto [w5, h5] = prenos::RozmeryProRung(prenos::TabulkaRungu[5].Pixelu, 1920, 1080);
  ASSERT_GT(w5, 0);
  rungy[1].sirka = rozmerKodovani(1920, w5);
  rungy[1].vyska = rozmerKodovani(1080, w5 * 1080 / 1920);
  for (const Rung& r : rungy) {
    const prenos::NastaveniRungu& n = prenos::TabulkaRungu[static_cast<std::size_t>(r.cislo)];
    const int sirka = prenos::RozmeryProRung(n.Pixelu, 1920, 1080).first;
    ZastavVysilani();
    Sber s;
    ASSERT_TRUE(SpustVysilani(n.Fps, static_cast<int>(n.Kbitu), sirka, 0, s.volani())) << r.cislo;
    ASSERT_TRUE(s.pockejNa(10)) << r.cislo;
    FaktaObrazu o = ZjistenyObraz();
    EXPECT_EQ(o.Sirka, r.sirka);
    EXPECT_EQ(o.Vyska, r.vyska);
    EXPECT_EQ(o.Fps, n.Fps);
    EXPECT_EQ(DiagnostikaRegulace().Prumer, n.Kbitu * 1000);
    const std::string soubor = slozka_ / ("rung" + std::to_string(r.cislo) + ".h264");
    s.uloz(soubor);
    test::Rozbor rozbor = test::rozeber(soubor, "h264");
    EXPECT_EQ(rozbor.sirka, r.sirka) << r.cislo;
    EXPECT_EQ(rozbor.vyska, r.vyska) << r.cislo;
    EXPECT_EQ(rozbor.klicove.front(), 0) << r.cislo;
    EXPECT_EQ(test::dekodujChyby(soubor, "h264"), "") << r.cislo;
  }
}

// A capture thread held up past the 5 s stop wait keeps its own state, and no new
// capture starts beside it until it has ended.
TEST_F(SnimaniX11, VlaknoKtereNestihloSkoncitBlokujeDalsiStart) {
  test::XServer x(320, 240);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  test::Pohyb pohyb;
  OmezKodek(true);
  {
    // A held thread let go while the stop waits for it ends within the wait: the stop collects
    // it, so the next start goes through at once.
    testy::Zadrzeni d;
    ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, [drz = d.drz()](zaklad::Bajty, bool) { drz(); }));
    ASSERT_TRUE(testy::pockej([&] { return d.drzi(); }, 20s));
    auto stop = std::async(std::launch::async, [] { ZastavVysilani(); });
    d.pust();
    stop.wait();
    ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, nullptr).has_value()) << "zastavení nepočkalo na vlákno";
    ZastavVysilani();
  }
  // The first frame's callback holds the capture thread until the test lets it go.
  testy::Zadrzeni d;
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, [drz = d.drz()](zaklad::Bajty, bool) { drz(); }));
  ASSERT_TRUE(testy::pockej([&] { return d.drzi(); }, 20s));
  ZastavVysilani();
  // The stop gave up on the thread that is still held.
  ASSERT_TRUE(d.drzi());
  auto r = SpustVysilani(30, 500, 0, 0, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "vysílání už běží");
  EXPECT_FALSE(VynutKlicovySnimek());

  // Once the old thread is done, a start goes through and runs on its own.
  d.pust();
  ASSERT_TRUE(testy::pockej([&] { return !d.drzi(); }));
  Sber s;
  bool spusteno = false;
  for (int i = 0; i < 100 && !spusteno; ++i) {
    spusteno = SpustVysilani(30, 500, 0, 0, s.volani()).has_value();
    if (!spusteno) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(spusteno);
  ASSERT_TRUE(s.pockejNa(5));
  EXPECT_FALSE(Skoncilo().second);
  EXPECT_NE(Faze().first, "konec");
  std::lock_guard l(s.m);
  EXPECT_TRUE(s.klicove.front());
}

// The X server going away (a logout) turns into failed grabs, not the end of the
// process.
TEST_F(SnimaniX11, KonecServeruNeukonciProces) {
  test::XServer x(320, 240);
  ASSERT_TRUE(x.bezi());
  ZastavNaKonci zastav;
  testy::ZachytLogu log;
  OmezKodek(true);
  Sber s;
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, s.volani()));
  ASSERT_TRUE(s.pockejNa(1));
  x.ukonci();
  testy::vyckej([&] { return !log.radky().empty(); }, 2s);
  ZastavVysilani();
  const auto radky = log.radky();
  ASSERT_FALSE(radky.empty());
  EXPECT_EQ(radky[0], "✗ snímání: snímek se nepodařilo získat (0x80004005), pokus o obnovu 1/5\n");
  EXPECT_EQ(Faze().first, "konec");
}

}  // namespace
}  // namespace snimac
