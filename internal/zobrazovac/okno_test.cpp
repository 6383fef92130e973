// The window under a real X server: pictures decoded from ffmpeg-made streams and read back from
// the screen, and input made with xdotool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"
#include "zobrazovac/plocha.hpp"
#include "zobrazovac/pomocnik_test.hpp"

using namespace zobrazovac;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// xdotool on the display of the test (DISPLAY).
void xdo(const std::vector<std::string>& argumenty) {
  std::vector<std::string> a{"xdotool"};
  a.insert(a.end(), argumenty.begin(), argumenty.end());
  std::string vystup;
  ASSERT_EQ(testy::spustNaDispleji(std::getenv("DISPLAY"), a, &vystup), 0) << a[1];
}

struct Barva {
  int r, g, b;
};

// A view running its window on its own thread, as a session does.
// Each test has an X server of its own: tests running side by side neither cover its windows
// nor move its pointer and focus.
class OknoX : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = std::make_unique<testy::Xvfb>("1920x1080x24");
    ASSERT_FALSE(x_->jmeno().empty()) << "Xvfb se nespustil";
    setenv("DISPLAY", x_->jmeno().c_str(), 1);
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    x_.reset();
  }

  Barva bod(OknoId okno, int x, int y) {
    XImage* o = XGetImage(dpy_, okno, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!o) return {-1, -1, -1};
    const unsigned long p = XGetPixel(o, 0, 0);
    XDestroyImage(o);
    // Through the screen's visual, so that 16-bit screens read as 8 bits per colour too.
    const Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    auto kanal = [p](unsigned long maska) {
      int posun = 0;
      while (!((maska >> posun) & 1)) ++posun;
      return static_cast<int>(((p & maska) >> posun) * 255 / (maska >> posun));
    };
    return {kanal(v->red_mask), kanal(v->green_mask), kanal(v->blue_mask)};
  }
  static bool odpovida(const Barva& b, char barva) {
    switch (barva) {
      case 'k': return b.r < 16 && b.g < 16 && b.b < 16;
      case 'r': return b.r > 200 && b.g < 60 && b.b < 60;
      case 'b': return b.b > 200 && b.g < 60 && b.r < 60;
    }
    return false;
  }
  // A repaint made by the window thread lands a moment later: the probe waits for it a while.
  void ocekavejBarvu(OknoId okno, int x, int y, char barva) {
    Barva b = bod(okno, x, y);
    for (int i = 0; i < 50 && !odpovida(b, barva); ++i) {
      std::this_thread::sleep_for(20ms);
      b = bod(okno, x, y);
    }
    EXPECT_TRUE(odpovida(b, barva)) << fmt::format("bod [{},{}] je ({},{},{}), čekám {}", x, y, b.r, b.g, b.b,
                                                   barva == 'k'   ? "černou"
                                                   : barva == 'r' ? "červenou"
                                                                  : "modrou");
  }
  struct Sonda {
    int x, y;
    char barva;  // k black, r red, b blue
  };
  void ocekavejBarvy(OknoId okno, const std::vector<Sonda>& sondy) {
    for (const Sonda& s : sondy) ocekavejBarvu(okno, s.x, s.y, s.barva);
  }
  // 1920×1080 in a 1000×1000 client: [0,219 1000x562].
  const std::vector<Sonda> ctverec{{250, 218, 'k'}, {250, 219, 'r'}, {750, 780, 'b'}, {750, 781, 'k'}};

  ::Window noveOkno(::Window rodic, int x, int y, int w, int h) {
    const ::Window o = XCreateSimpleWindow(dpy_, rodic ? rodic : DefaultRootWindow(dpy_), x, y,
                                           static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
    XMapWindow(dpy_, o);
    XSync(dpy_, False);
    return o;
  }
  std::string titulek(OknoId okno) {
    Atom typ = 0;
    int format = 0;
    unsigned long n = 0, zbyva = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy_, okno, XInternAtom(dpy_, "_NET_WM_NAME", False), 0, 1024, False, AnyPropertyType, &typ,
                       &format, &n, &zbyva, &data);
    std::string t = data ? std::string(reinterpret_cast<char*>(data), n) : "";
    if (data) XFree(data);
    return t;
  }

  std::unique_ptr<testy::Xvfb> x_;
  Display* dpy_ = nullptr;
};

// The picture lines of one view, without the view's prefix.
std::vector<std::string> radkyObrazu(ZachytLogu& log, const Plocha& p) {
  const std::string predpona = fmt::format("plocha {}: ", p.Id());
  std::vector<std::string> v;
  for (const auto& r : log.radky()) {
    if (r.starts_with(predpona + "obraz:")) v.push_back(r.substr(predpona.size()));
  }
  return v;
}

void ukaz(Plocha& p, const Snimky& s, std::size_t od, std::size_t pocet) {
  for (std::size_t i = od; i < od + pocet && i < s.size(); ++i) p.Ukaz(s[i], i == 0);
}

}  // namespace

TEST_F(OknoX, H264JeVcasNaMisteAPoZmeneVelikosti) {
  const Snimky s = proud(false, 3);
  ASSERT_EQ(s.size(), 3u);
  ZachytLogu log;
  BeziciOkno o;
  const OknoId okno = o.plocha->Okno();
  ASSERT_NE(okno, 0u);
  ukaz(*o.plocha, s, 0, 3);
  const std::string p = fmt::format("plocha {}: ", o.plocha->Id());
  EXPECT_TRUE(log.obsahuje(p + "obraz: dekodér stojí, okno 1280x800"));
  EXPECT_TRUE(log.obsahuje(p + "obraz: dekodér vydává 1920x1088, z toho obraz 1920x1080"));
  EXPECT_TRUE(log.obsahuje(p + "obraz: zdroj 1920x1088, okno 1280x800, kreslím do [0,40 1280x720]"));
  // The 8 rows of coding padding are not shown: the picture is 720 rows high, bars of 40.
  ocekavejBarvy(okno, {{640, 39, 'k'},
                       {320, 40, 'r'},
                       {960, 40, 'b'},
                       {0, 400, 'r'},
                       {1279, 400, 'b'},
                       {320, 759, 'r'},
                       {320, 760, 'k'}});

  // A new size repaints the last picture without waiting for the next frame.
  XResizeWindow(dpy_, okno, 1000, 1000);
  XSync(dpy_, False);
  ASSERT_TRUE(log.cekej(p + "obraz: zdroj 1920x1088, okno 1000x1000, kreslím do [0,219 1000x562]"));
  ocekavejBarvy(okno, ctverec);
  EXPECT_FALSE(log.obsahuje("nevykreslil"));
}

// Screens of depth 16, 24 and 30 (the last two with 32 bits per pixel, 30 with 10 bits per colour)
// show the same picture.
TEST_F(OknoX, ObrazNaHloubkachObrazovky) {
  const Snimky s = proud(false, 3);
  ASSERT_EQ(s.size(), 3u);
  for (const char* rozmer : {"1280x800x16", "1280x800x24", "1280x800x30"}) {
    SCOPED_TRACE(rozmer);
    TearDown();
    dpy_ = nullptr;
    x_ = std::make_unique<testy::Xvfb>(rozmer);
    ASSERT_FALSE(x_->jmeno().empty()) << "Xvfb se nespustil";
    setenv("DISPLAY", x_->jmeno().c_str(), 1);
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    ZachytLogu log;
    BeziciOkno o;
    ukaz(*o.plocha, s, 0, 3);
    ocekavejBarvy(o.plocha->Okno(),
                  {{640, 39, 'k'}, {320, 40, 'r'}, {960, 40, 'b'}, {0, 400, 'r'}, {1279, 400, 'b'}, {320, 760, 'k'}});
    EXPECT_FALSE(log.obsahuje("převod barev"));
  }
}

TEST_F(OknoX, HevcVeCtverciRoztazeniAZahozeni) {
  const Snimky s = proud(true, 4);
  ASSERT_EQ(s.size(), 4u);
  ZachytLogu log;
  BeziciOkno o(1000, 1000);
  const OknoId okno = o.plocha->Okno();
  ukaz(*o.plocha, s, 0, 3);
  const std::string p = fmt::format("plocha {}: ", o.plocha->Id());
  EXPECT_TRUE(log.obsahuje(p + "obraz: dekodér vydává 1920x1088, z toho obraz 1920x1080"));
  EXPECT_TRUE(log.obsahuje(p + "obraz: zdroj 1920x1088, okno 1000x1000, kreslím do [0,219 1000x562]"));
  ocekavejBarvy(okno, ctverec);

  o.plocha->Roztahni(true);
  ocekavejBarvy(okno, {{250, 0, 'r'}, {750, 999, 'b'}});
  o.plocha->Roztahni(false);
  ocekavejBarvy(okno, ctverec);

  // Pictures the decoder refuses (repeated ones) are drops: one line for the run, then the
  // recovery line with the next picture that is shown.
  log.smaz();
  ukaz(*o.plocha, s, 1, 2);
  ukaz(*o.plocha, s, 3, 1);
  const auto obraz = radkyObrazu(log, *o.plocha);
  ASSERT_EQ(obraz.size(), 2u);
  EXPECT_TRUE(obraz[0].starts_with("obraz: snímek se nevykreslil — dekodér nepřijal snímek, kód 0x")) << obraz[0];
  EXPECT_TRUE(obraz[0].ends_with(", zahozeno za sebou 1")) << obraz[0];
  EXPECT_EQ(obraz[1], "obraz: zase se kreslí, předtím zahozeno 2 snímků za sebou");
}

TEST_F(OknoX, SnimkyPredSadouParametruSeZahodi) {
  const Snimky s = proud(false, 122);
  ASSERT_EQ(s.size(), 122u);
  ZachytLogu log;
  BeziciOkno o;
  const std::string p = fmt::format("plocha {}: ", o.plocha->Id());
  ukaz(*o.plocha, s, 1, 121);  // P-frames only: nothing tells the codec
  const auto& sto20 = s[120];
  const std::string radek = fmt::format(
      "obraz: v 120 snímcích za sebou nepoznávám formát — {} B, začátek {:02X} {:02X} {:02X} {:02X} {:02X} "
      "{:02X} {:02X} {:02X}",
      sto20.size(), sto20[0], sto20[1], sto20[2], sto20[3], sto20[4], sto20[5], sto20[6], sto20[7]);
  EXPECT_EQ(radkyObrazu(log, *o.plocha), std::vector<std::string>{radek});
  ocekavejBarvu(o.plocha->Okno(), 320, 400, 'k');

  ukaz(*o.plocha, s, 0, 1);  // the key frame with its parameter sets starts the decoder
  EXPECT_TRUE(log.obsahuje(p + "obraz: dekodér stojí"));
  ocekavejBarvu(o.plocha->Okno(), 320, 400, 'r');
}

TEST_F(OknoX, HlaseniOrezu) {
  struct Pripad {
    int sirka, vyska;
    std::string metadata;
    std::string radek;
  } pripady[] = {
      {1280, 720, "", "obraz: dekodér vydává 1280x720, z toho obraz 1280x720"},
      // A crop that does not start at the top left is not taken: the whole coded picture shows.
      {1920, 1080, ":crop_left=16:crop_bottom=8",
       "obraz: dekodér vydává 1920x1088, z toho obraz 1920x1088 (ořez nehlášen)"},
  };
  for (const auto& p : pripady) {
    const Snimky s = proud(false, 1, p.sirka, p.vyska, p.metadata);
    ASSERT_EQ(s.size(), 1u);
    ZachytLogu log;
    BeziciOkno o(1280, 720);
    ukaz(*o.plocha, s, 0, 1);
    const auto obraz = radkyObrazu(log, *o.plocha);
    ASSERT_GE(obraz.size(), 3u);
    EXPECT_EQ(obraz[1], p.radek);
    ocekavejBarvy(o.plocha->Okno(), {{320, 0, 'r'}, {960, 719, 'b'}});
  }
}

TEST_F(OknoX, VnorenePosazeniViditelnostTitulekAZavreni) {
  ZachytLogu log;
  const ::Window rodic = noveOkno(0, 0, 0, 800, 600);
  const ::Window druhy = noveOkno(0, 900, 0, 640, 480);
  {
    BeziciOkno o(400, 300, rodic, 50, 60);
    const OknoId okno = o.plocha->Okno();
    const std::string p = fmt::format("plocha {}: ", o.plocha->Id());
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy_, okno, &a));
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(a.y, 60);
    EXPECT_EQ(a.width, 400);
    EXPECT_EQ(a.height, 300);
    EXPECT_TRUE(log.obsahuje(p + "okno relace (po vzniku): na obrazovce [50,60 400x300], v rodiči [50,60], klient "
                                 "400x300, řetěz 400x300"));
    EXPECT_TRUE(log.obsahuje(p + "okno relace (po postavení grafiky): rodič má klienta 800x600"));

    o.plocha->Posad(10, 20, 320, 240);
    ASSERT_TRUE(log.cekej(p + "okno relace (po posazení): na obrazovce [10,20 320x240], v rodiči [10,20], klient "
                              "320x240, řetěz 320x240"));
    o.plocha->Viditelny(false);
    ASSERT_TRUE(log.cekej(p + "okno relace (po schování): viditelné 0"));
    o.plocha->Viditelny(true);
    ASSERT_TRUE(log.cekej(p + "okno relace (po ukázání): viditelné 1"));

    o.plocha->Presad(druhy, 5, 6, 200, 100);
    ASSERT_TRUE(log.cekej(p + "okno relace (po přesazení): na obrazovce [905,6 200x100], v rodiči [5,6], klient "
                              "200x100, řetěz 200x100"));
    ::Window koren = 0, nadrazene = 0, *deti = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(dpy_, okno, &koren, &nadrazene, &deti, &n));
    if (deti) XFree(deti);
    EXPECT_EQ(nadrazene, druhy);

    EXPECT_EQ(titulek(okno), "zkouška");
    o.plocha->Ukazatel("připojeno, 30 snímků/s");
    for (int i = 0; i < 100 && titulek(okno) != "Vzdálená plocha — připojeno, 30 snímků/s"; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(titulek(okno), "Vzdálená plocha — připojeno, 30 snímků/s");

    // Destroying the parent closes the window, and the loop returns.
    XDestroyWindow(dpy_, druhy);
    XSync(dpy_, False);
    EXPECT_TRUE(o.skoncilo());
    EXPECT_EQ(o.plocha->Okno(), 0u);
    o.plocha->Posad(0, 0, 10, 10);
    EXPECT_TRUE(log.obsahuje(p + "okno relace (po posazení): žádné"));
  }
  XDestroyWindow(dpy_, rodic);
  XSync(dpy_, False);
}

TEST_F(OknoX, PadXServeruNeukonciProces) {
  const Snimky s = proud(false, 30);
  ASSERT_EQ(s.size(), 30u);
  // A second server, so that the one of the test's own connection stays.
  std::optional<testy::Xvfb> x(std::in_place, "1280x800x24");
  ASSERT_FALSE(x->jmeno().empty());
  setenv("DISPLAY", x->jmeno().c_str(), 1);
  ZachytLogu log;
  BeziciOkno o;
  setenv("DISPLAY", x_->jmeno().c_str(), 1);
  ukaz(*o.plocha, s, 0, 2);
  ASSERT_TRUE(log.obsahuje("obraz: zdroj 1920x1088"));
  x.reset();
  // Pictures keep coming from the delivery task while the window finds its server gone.
  for (std::size_t i = 2; i < s.size() && !o.skoncilo(20ms); ++i) ukaz(*o.plocha, s, i, 1);
  EXPECT_TRUE(o.skoncilo());
  int pady = 0;
  for (const auto& r : log.radky()) pady += r.find("grafické zařízení odpadlo") != std::string::npos;
  EXPECT_LE(pady, 1);
  ukaz(*o.plocha, s, 29, 1);  // after the window: dropped at the gate
}

TEST_F(OknoX, ZavreniZeSpravceOken) {
  BeziciOkno o;
  ASSERT_TRUE(testy::zavriOkno(x_->jmeno(), o.plocha->Okno()));
  EXPECT_TRUE(o.skoncilo());
}

TEST_F(OknoX, OknoKtereNevznikloNeblokuje) {
  const Snimky s = proud(false, 3);
  ZachytLogu log;
  const PlochaPtr p = NovaPlocha();
  p->DoOkna(0x7FFFFFF0, 0, 0, 100, 100);  // no such parent
  p->Priprav("nic", 100, 100);
  EXPECT_TRUE(log.obsahuje("✗ okno se vzdálenou plochou nevzniklo: XCreateWindow selhalo (3)"));
  // Nothing closes the view: Bez has to return by itself, not wait for a window that never came.
  auto bez = std::async(std::launch::async, [&p] { p->Bez(); });
  const bool vratilSe = bez.wait_for(30s) == std::future_status::ready;
  if (!vratilSe) p->Zavri();  // lets the thread go, so the failure is reported
  bez.wait();
  EXPECT_TRUE(vratilSe) << "Bez čeká na okno, které nevzniklo";
  for (int i = 0; i < 120; ++i) p->Ukaz(s[0], true);
  EXPECT_TRUE(
      log.obsahuje(fmt::format("plocha {}: obraz: snímky chodí, ale okno ještě nestojí — 120krát za sebou", p->Id())));
}

// --- input ---

namespace {

struct Vstupy {
  std::mutex m;
  std::condition_variable zmena;
  std::vector<prenos::Udalost> u;

  NaVstupy obsluha() {
    return [this](const prenos::Udalost& x) {
      std::lock_guard l(m);
      u.push_back(x);
      zmena.notify_all();
    };
  }
  // Waits until `pocet` events of the kind (0 = any but moves) have come.
  std::vector<prenos::Udalost> cekej(std::size_t pocet, int druh = 0, std::chrono::milliseconds limit = 5s) {
    std::unique_lock l(m);
    auto vyber = [&] {
      std::vector<prenos::Udalost> v;
      for (const auto& x : u) {
        if (druh ? x.Druh == druh : x.Druh != prenos::UdalostPohyb) v.push_back(x);
      }
      return v;
    };
    zmena.wait_for(l, limit, [&] { return vyber().size() >= pocet; });
    return vyber();
  }
  void smaz() {
    std::lock_guard l(m);
    u.clear();
  }
};

struct Zkratky {
  std::mutex m;
  std::condition_variable zmena;
  std::vector<std::string> akce;

  Zkratky() {
    PriZavreniRelace([this](PlochaPtr) { pridej("zavřít"); });
    PriCeleObrazovce([this](PlochaPtr) { pridej("celá obrazovka"); });
    PriSousednimMonitoru([this](PlochaPtr, int smer) { pridej(fmt::format("monitor {:+d}", smer)); });
  }
  ~Zkratky() {
    PriZavreniRelace(nullptr);
    PriCeleObrazovce(nullptr);
    PriSousednimMonitoru(nullptr);
  }
  void pridej(std::string a) {
    std::lock_guard l(m);
    akce.push_back(std::move(a));
    zmena.notify_all();
  }
  std::vector<std::string> vezmi(std::size_t pocet) {
    std::unique_lock l(m);
    zmena.wait_for(l, pocet ? 5s : 200ms, [&] { return pocet && akce.size() >= pocet; });
    auto v = std::move(akce);
    akce.clear();
    return v;
  }
};

struct K {
  std::uint16_t kod;
  bool stisk;
  std::uint32_t mody;
};

std::string popis(const std::vector<prenos::Udalost>& v) {
  std::string s;
  for (const auto& u : v) {
    s += fmt::format("[{} {:#x} {} m{} {},{} s{} v{}] ", u.Druh, u.Kod, u.Stisk ? "dolů" : "nahoru", u.Modifikatory,
                     u.X, u.Y, u.Svisle, u.Vodorovne);
  }
  return s;
}

}  // namespace

class VstupX : public OknoX {
 protected:
  void SetUp() override {
    OknoX::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A key held across two xdotool runs on a busy machine must not start repeating.
    XAutoRepeatOff(dpy_);
    XSync(dpy_, False);
  }

  // Runs xdotool commands, then types A as a fence and returns the key events before it.
  std::vector<prenos::Udalost> klavesy(Vstupy& v, const std::vector<std::vector<std::string>>& prikazy) {
    v.smaz();
    for (const auto& p : prikazy) xdo(p);
    xdo({"key", "a"});
    std::vector<prenos::Udalost> u;
    testy::vyckej(
        [&] {
          u = v.cekej(0, prenos::UdalostKlavesa, 0ms);
          return u.size() >= 2 && u.back().Kod == hidA && !u.back().Stisk && u[u.size() - 2].Kod == hidA;
        },
        5s, 20ms);
    EXPECT_GE(u.size(), 2u) << "plot z klávesy A nedošel";
    if (u.size() >= 2) u.resize(u.size() - 2);
    return u;
  }
  static void porovnej(const std::vector<prenos::Udalost>& skutecne, const std::vector<K>& cekam, const char* pripad) {
    std::vector<prenos::Udalost> c;
    for (const K& k : cekam) c.push_back(klavesa(k.kod, k.stisk, k.mody));
    EXPECT_EQ(skutecne, c) << pripad << ": " << popis(skutecne);
  }
};

TEST_F(VstupX, KlavesyZkratkyAVzdalenaKlavesnice) {
  // Declared before the window: its thread may still deliver until the window is closed.
  Vstupy v;
  Zkratky z;
  BeziciOkno o;
  o.plocha->PosilejVstupy(v.obsluha());
  xdo({"windowfocus", "--sync", std::to_string(o.plocha->Okno())});

  porovnej(klavesy(v, {{"key", "a"}}), {{hidA, true, 0}, {hidA, false, 0}}, "obyčejná klávesa");
  porovnej(klavesy(v, {{"key", "KP_Equal"}}), {}, "klávesa bez HID kódu");
  // xdotool holds the left Ctrl around the right one: each keeps its own place in the key table,
  // and Ctrl stays in the modifiers while either is down.
  porovnej(klavesy(v, {{"key", "Control_R"}}),
           {{hidCtrl, true, 2}, {hidPravyCtrl, true, 2}, {hidCtrl, false, 2}, {hidPravyCtrl, false, 0}}, "pravý Ctrl");

  porovnej(klavesy(v, {{"key", "ctrl+w"}}), {{hidCtrl, true, 2}, {hidCtrl, false, 0}}, "Ctrl+W");
  EXPECT_EQ(z.vezmi(1), std::vector<std::string>{"zavřít"});
  porovnej(klavesy(v, {{"key", "F11"}}), {}, "F11");
  EXPECT_EQ(z.vezmi(1), std::vector<std::string>{"celá obrazovka"});
  porovnej(klavesy(v, {{"key", "ctrl+shift+Right"}}),
           {{hidCtrl, true, 2}, {hidShift, true, 3}, {hidShift, false, 2}, {hidCtrl, false, 0}}, "Ctrl+Shift+Right");
  EXPECT_EQ(z.vezmi(1), std::vector<std::string>{"monitor +1"});
  porovnej(klavesy(v, {{"key", "ctrl+shift+Left"}}),
           {{hidCtrl, true, 2}, {hidShift, true, 3}, {hidShift, false, 2}, {hidCtrl, false, 0}}, "Ctrl+Shift+Left");
  EXPECT_EQ(z.vezmi(1), std::vector<std::string>{"monitor -1"});

  // W went out before Ctrl made the combination a shortcut: its release goes out too.
  porovnej(klavesy(v, {{"keydown", "w"}, {"keydown", "ctrl"}, {"keyup", "w"}, {"keyup", "ctrl"}}),
           {{hidW, true, 0}, {hidCtrl, true, 2}, {hidW, false, 2}, {hidCtrl, false, 0}}, "W, Ctrl, pustit W");
  // The other way round: the press acted as a shortcut, so its release stays here too.
  porovnej(klavesy(v, {{"keydown", "ctrl"}, {"keydown", "w"}, {"keyup", "ctrl"}, {"keyup", "w"}}),
           {{hidCtrl, true, 2}, {hidCtrl, false, 0}}, "Ctrl, W, pustit Ctrl");
  EXPECT_EQ(z.vezmi(1), std::vector<std::string>{"zavřít"});

  // (xdotool lets the modifiers go before the key.)
  o.plocha->KlavesniceVzdalena(true);
  EXPECT_TRUE(o.plocha->JeKlavesniceVzdalena());
  porovnej(klavesy(v, {{"key", "ctrl+w"}, {"key", "F11"}}),
           {{hidCtrl, true, 2},
            {hidW, true, 2},
            {hidCtrl, false, 0},
            {hidW, false, 0},
            {hidF11, true, 0},
            {hidF11, false, 0}},
           "vzdálená klávesnice");
  porovnej(klavesy(v, {{"key", "ctrl+shift+Left"}}),
           {{hidCtrl, true, 2},
            {hidShift, true, 3},
            {hidVlevo, true, 3},
            {hidShift, false, 2},
            {hidCtrl, false, 0},
            {hidVlevo, false, 0}},
           "vzdálená klávesnice, šipka");
  EXPECT_TRUE(z.vezmi(0).empty());
  o.plocha->KlavesniceVzdalena(false);

  // Another key for full screen: F12 acts, F11 goes out like any key.
  NastavZkratkuOkna(2, false, false, false, 0x7B, 0);
  porovnej(klavesy(v, {{"key", "F11"}, {"key", "F12"}}), {{hidF11, true, 0}, {hidF11, false, 0}}, "F12 místo F11");
  EXPECT_EQ(z.vezmi(1), std::vector<std::string>{"celá obrazovka"});
  NastavZkratkuOkna(2, false, false, false, 0x7A, 0);

  // A held key repeats as further presses and is released once.
  XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, 100, 20);
  XAutoRepeatOn(dpy_);
  XSync(dpy_, False);
  v.smaz();
  xdo({"keydown", "a"});
  std::this_thread::sleep_for(500ms);
  xdo({"keyup", "a"});
  XAutoRepeatOff(dpy_);
  XSync(dpy_, False);
  auto opakovani = v.cekej(3, prenos::UdalostKlavesa);
  for (int i = 0; i < 250 && (opakovani.empty() || opakovani.back().Stisk); ++i) {
    std::this_thread::sleep_for(20ms);
    opakovani = v.cekej(0, prenos::UdalostKlavesa, 0ms);
  }
  ASSERT_GE(opakovani.size(), 3u) << popis(opakovani);
  for (std::size_t i = 0; i + 1 < opakovani.size(); ++i) EXPECT_EQ(opakovani[i], klavesa(hidA, true, 0)) << i;
  EXPECT_EQ(opakovani.back(), klavesa(hidA, false, 0));

  // A key held while the focus goes elsewhere is released with no modifiers.
  v.smaz();
  xdo({"keydown", "ctrl"});
  xdo({"keydown", "a"});
  ASSERT_EQ(v.cekej(2, prenos::UdalostKlavesa).size(), 2u);
  const ::Window jine = noveOkno(0, 1300, 0, 200, 200);
  xdo({"windowfocus", "--sync", std::to_string(jine)});
  const auto u = v.cekej(4, prenos::UdalostKlavesa);
  xdo({"keyup", "a"});
  xdo({"keyup", "ctrl"});
  porovnej(u, {{hidCtrl, true, 2}, {hidA, true, 2}, {hidCtrl, false, 0}, {hidA, false, 0}}, "ztráta fokusu");
  XDestroyWindow(dpy_, jine);
  XSync(dpy_, False);
}

TEST_F(VstupX, MysPodilyKoleckoAZachyceni) {
  const Snimky s = proud(false, 3);
  ASSERT_FALSE(s.empty());
  Vstupy v;  // outlives the window's thread
  BeziciOkno o(1600, 600);
  ukaz(*o.plocha, s, 0, 1);  // the picture sits at [267,0 1066x600]: bars left and right
  o.plocha->PosilejVstupy(v.obsluha());
  const std::string okno = std::to_string(o.plocha->Okno());
  auto tlacitka = [&](std::size_t pocet) { return v.cekej(pocet); };

  xdo({"mousemove", "--window", okno, "800", "300"});
  const auto pohyb = v.cekej(1, prenos::UdalostPohyb);
  ASSERT_FALSE(pohyb.empty());
  EXPECT_EQ(pohyb.back().X, 32767);
  EXPECT_EQ(pohyb.back().Y, 32767);

  struct Pripad {
    const char* nazev;
    std::vector<std::string> prikaz;
    int x;  // pointer position in the window
    std::vector<prenos::Udalost> cekam;
  };
  auto tl = [](std::uint16_t kod, bool stisk, std::uint16_t x, std::uint16_t y) {
    prenos::Udalost u;
    u.Druh = prenos::UdalostTlacitko;
    u.Kod = kod;
    u.Stisk = stisk;
    u.X = x;
    u.Y = y;
    return u;
  };
  auto kol = [](std::int16_t svisle, std::int16_t vodorovne) {
    prenos::Udalost u;
    u.Druh = prenos::UdalostKolecko;
    u.X = 32767;
    u.Y = 32767;
    u.Svisle = svisle;
    u.Vodorovne = vodorovne;
    return u;
  };
  const Pripad pripady[] = {
      {"levé", {"click", "1"}, 800, {tl(0, true, 32767, 32767), tl(0, false, 32767, 32767)}},
      {"pravé v pruhu vlevo", {"click", "3"}, 100, {tl(1, true, 0, 32767), tl(1, false, 0, 32767)}},
      {"prostřední v pruhu vpravo", {"click", "2"}, 1500, {tl(2, true, 65535, 32767), tl(2, false, 65535, 32767)}},
      {"dvojklik jsou dva páry",
       {"click", "--repeat", "2", "--delay", "1", "1"},
       800,
       {tl(0, true, 32767, 32767), tl(0, false, 32767, 32767), tl(0, true, 32767, 32767), tl(0, false, 32767, 32767)}},
      {"kolečko od sebe", {"click", "4"}, 800, {kol(1, 0)}},
      {"kolečko k sobě", {"click", "5"}, 800, {kol(-1, 0)}},
      {"náklon vlevo", {"click", "6"}, 800, {kol(0, 1)}},
      {"náklon vpravo", {"click", "7"}, 800, {kol(0, -1)}},
  };
  for (const Pripad& p : pripady) {
    xdo({"mousemove", "--window", okno, std::to_string(p.x), "300"});
    v.smaz();
    xdo(p.prikaz);
    EXPECT_EQ(tlacitka(p.cekam.size()), p.cekam) << p.nazev << ": " << popis(tlacitka(0));
  }

  // Held, the button keeps the pointer: outside the window positions stay on the picture's edge.
  xdo({"mousemove", "--window", okno, "800", "300"});
  v.smaz();
  xdo({"mousedown", "1"});
  xdo({"mousemove", "1700", "900"});
  const auto venku = v.cekej(1, prenos::UdalostPohyb);
  ASSERT_FALSE(venku.empty());
  EXPECT_EQ(venku.back().X, 65535);
  EXPECT_EQ(venku.back().Y, 65535);
  xdo({"mouseup", "1"});
  EXPECT_EQ(tlacitka(2), (std::vector<prenos::Udalost>{tl(0, true, 32767, 32767), tl(0, false, 65535, 65535)}));

  // A button held while the focus goes elsewhere is released where it was pressed.
  xdo({"mousemove", "--window", okno, "1000", "150"});
  v.smaz();
  xdo({"mousedown", "3"});
  ASSERT_EQ(tlacitka(1).size(), 1u);
  const ::Window jine = noveOkno(0, 1700, 900, 100, 100);
  xdo({"windowfocus", "--sync", std::to_string(jine)});
  const std::uint16_t x = static_cast<std::uint16_t>((1000.0 - 267) / 1066 * 65535);
  const auto pusteno = tlacitka(2);
  xdo({"mouseup", "3"});
  EXPECT_EQ(pusteno, (std::vector<prenos::Udalost>{tl(1, true, x, 16383), tl(1, false, x, 16383)}));
  XDestroyWindow(dpy_, jine);
  XSync(dpy_, False);
}
