#include "vstupy/vstupy.hpp"

// gtest before Xlib: Xlib's macros (None, Bool) clash with gtest's names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "prenos/klavesy.hpp"
#include "zaklad/fronta.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/xvfb.hpp"
#include "x11/vstup.hpp"
#include "zaklad/log.hpp"

namespace vstupy {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---------- records ----------

TEST(Tabulka, ZaznamKlavesy) {
  struct Pripad {
    std::uint16_t hid;
    bool stisk;
    std::uint16_t scan;
    std::uint32_t priznaky;
  } pripady[] = {
      {0xE4, true, 0x1D, KlavScancode | KlavRozsirena},                // right Ctrl
      {0x58, true, 0x1C, KlavScancode | KlavRozsirena},                // keypad Enter
      {0x46, false, 0x37, KlavScancode | KlavRozsirena | KlavNahoru},  // Print Screen
      {0x04, true, 0x1E, KlavScancode},                                // A
      {0xE0, false, 0x1D, KlavScancode | KlavNahoru},                  // left Ctrl
  };
  for (const auto& p : pripady) {
    auto s = prenos::ScancodeZHID(p.hid);
    ASSERT_TRUE(s) << std::hex << p.hid;
    EXPECT_EQ(zaznamKlavesy(*s, p.stisk), (Vstup{.typ = TypKlavesnice, .priznaky = p.priznaky, .scan = p.scan}))
        << std::hex << p.hid;
  }
}

TEST(Poloha, AbsolutniPohybNaVirtualniPlose) {
  const Obdelnik plocha{-1920, 0, 3840, 1080};
  struct Pripad {
    double x, y;
    std::int32_t nx, ny;
  } pripady[] = {
      {0, 540, 32776, 32797},    {1919, 1079, 65535, 65535}, {-1920, 0, 0, 0},
      {5000, 540, 65535, 32797}, {-3000, -5, 0, 0},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(absolutniPohyb(p.x, p.y, plocha), (std::pair{p.nx, p.ny})) << p.x << "," << p.y;
  }
  EXPECT_EQ(absolutniPohyb(0, 0, Obdelnik{0, 0, 1, 1}), (std::pair{0, 0}));
}

TEST(Kolecko, ZaznamyAZnamenka) {
  EXPECT_THAT(davkaKolecka(2, 0), ElementsAre(Vstup{.typ = TypMys, .data = 240, .priznaky = MysKolecko}));
  EXPECT_THAT(davkaKolecka(0, 1), ElementsAre(Vstup{.typ = TypMys, .data = -120, .priznaky = MysVodorovneKolecko}));
  EXPECT_THAT(davkaKolecka(-1, -3), ElementsAre(Vstup{.typ = TypMys, .data = -120, .priznaky = MysKolecko},
                                                Vstup{.typ = TypMys, .data = 360, .priznaky = MysVodorovneKolecko}));
  EXPECT_TRUE(davkaKolecka(0, 0).empty());
}

TEST(Znak, Utf16JednotkyDoluPakNahoru) {
  auto k = [](std::uint16_t j, bool nahoru) {
    return Vstup{.typ = TypKlavesnice, .priznaky = KlavUnicode | (nahoru ? KlavNahoru : 0u), .scan = j};
  };
  auto emoji = davkaZnaku(U'\U0001F600');
  ASSERT_TRUE(emoji);
  EXPECT_THAT(*emoji, ElementsAre(k(0xD83D, false), k(0xDE00, false), k(0xD83D, true), k(0xDE00, true)));
  auto r = davkaZnaku(U'ř');
  ASSERT_TRUE(r);
  EXPECT_THAT(*r, ElementsAre(k(0x159, false), k(0x159, true)));
  for (char32_t z : {U'\n', U'\x1F', U'\x7F', char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    EXPECT_FALSE(davkaZnaku(z)) << std::hex << static_cast<std::uint32_t>(z);
  }
}

using testy::ZachytLogu;

TEST(Znak, PrivatniOblastSeHlasiJenPoprve) {
  ZachytLogu log;
  EXPECT_FALSE(davkaZnaku(0xF704));
  EXPECT_FALSE(davkaZnaku(0xF8FF));
  EXPECT_TRUE(davkaZnaku(0xF900));
  EXPECT_THAT(log.radky(), ElementsAre("vstupy: znak U+F704 je z privátní oblasti (funkční klávesa poslaná jako "
                                       "znak), zahazuje se\n"));
}

// ---------- the queue and the injection thread, with a recording platform ----------

class ZapisovaPlatforma : public ::testing::Test {
 protected:
  void SetUp() override {
    puvodni_ = platforma();
    Platforma p = puvodni_;
    p.vloz = [this](const Davka& d) {
      if (blokuj_) {
        drzi_ = true;
        blokuj_->wait();
      }
      davky_.zkusPoslat(d);
    };
    p.klid = {};
    p.virtualniPlocha = [] { return std::optional(Obdelnik{0, 0, 1001, 501}); };
    NastavPlatformu(p);
  }
  void TearDown() override {
    NastavHlaseniSAS({});
    NastavPlatformu(puvodni_);
  }
  Davka dalsi() {
    auto d = davky_.prijmi(5s);
    EXPECT_TRUE(d) << "no batch injected";
    return d.value_or(Davka{});
  }
  bool nicDalsiho() { return !davky_.prijmi(100ms); }

  Platforma puvodni_;
  zaklad::Fronta<Davka> davky_{1000};
  std::latch* blokuj_ = nullptr;
  std::atomic<bool> drzi_{false};  // the injection thread waits on blokuj_
};

TEST_F(ZapisovaPlatforma, KliknutiJePohybATlacitkoVJedneDavce) {
  Tlacitko(1, true, 500, 250);
  const Vstup pohyb{.typ = TypMys, .dx = 32767, .dy = 32767, .priznaky = MysPohyb | MysVirtualniPlocha | MysAbsolutne};
  EXPECT_THAT(dalsi(), ElementsAre(pohyb, Vstup{.typ = TypMys, .priznaky = MysPravaDolu}));
  Tlacitko(7, false, 500, 250);  // anything else is the left button
  EXPECT_THAT(dalsi(), ElementsAre(pohyb, Vstup{.typ = TypMys, .priznaky = MysLevaNahoru}));
  Kolecko(0, 0);
  EXPECT_TRUE(nicDalsiho());
}

TEST_F(ZapisovaPlatforma, NeznamaKlavesaNicNevlozi) {
  EXPECT_FALSE(Klavesa(0x48, true, 0));  // Pause
  EXPECT_TRUE(nicDalsiho());
  EXPECT_TRUE(Klavesa(0xE4, true, 0));
  EXPECT_THAT(dalsi(), ElementsAre(zaznamKlavesy(0xE01D, true)));
}

TEST_F(ZapisovaPlatforma, CtrlAltDelPustiModifikatoryAHlasiNedostupnost) {
  ZachytLogu log;
  std::vector<std::pair<bool, std::string>> hlaseni;
  NastavHlaseniSAS([&](bool poslano, const std::string& text) {
    hlaseni.emplace_back(poslano, text);
    return true;  // the hook's answer is what Klavesa returns
  });
  EXPECT_TRUE(Klavesa(0x4C, true, 2 | 4 | 1));
  EXPECT_THAT(dalsi(), ElementsAre(zaznamKlavesy(0x1D, false), zaznamKlavesy(0xE01D, false), zaznamKlavesy(0x38, false),
                                   zaznamKlavesy(0xE038, false)));
  EXPECT_THAT(hlaseni, ElementsAre(std::pair{false, std::string(TextBezSAS)}));
  EXPECT_THAT(log.radky(), ElementsAre("vstupy: Ctrl+Alt+Del neposláno — " + std::string(TextBezSAS) + "\n"));
  // Without a hook the outcome itself is the answer; the Delete release goes the ordinary way.
  NastavHlaseniSAS({});
  EXPECT_FALSE(Klavesa(0x4C, true, 2 | 4));
  dalsi();
  EXPECT_TRUE(Klavesa(0x4C, false, 2 | 4));
  EXPECT_THAT(dalsi(), ElementsAre(zaznamKlavesy(0xE053, false)));
  // Ctrl+Delete alone is an ordinary key.
  EXPECT_TRUE(Klavesa(0x4C, true, 2));
  EXPECT_THAT(dalsi(), ElementsAre(zaznamKlavesy(0xE053, true)));
}

TEST_F(ZapisovaPlatforma, PlnaFrontaZahazujeBezCekani) {
  std::latch pust(1);
  blokuj_ = &pust;
  MysNa(1, 1);
  // The thread holds the first batch; 256 more fit, the rest is dropped: the whole burst goes
  // through while the thread is still held, so no call waits for room.
  ASSERT_TRUE(testy::pockej([&] { return drzi_.load(); }));
  auto zarazeni = std::async(std::launch::async, [] {
    int prijato = 0;
    for (int i = 0; i < 300; ++i) prijato += Zarad({Vstup{.typ = TypMys, .dx = i, .priznaky = MysPohyb}});
    return prijato;
  });
  const bool bezCekani = zarazeni.wait_for(10s) == std::future_status::ready;
  if (!bezCekani) pust.count_down();
  ASSERT_TRUE(bezCekani) << "zařazení čekalo na místo ve frontě";
  EXPECT_EQ(zarazeni.get(), 256);
  EXPECT_FALSE(Zarad({}));  // an empty batch is never queued
  pust.count_down();
  for (int i = 0; i < 257; ++i) dalsi();
  blokuj_ = nullptr;
  EXPECT_TRUE(nicDalsiho());
}

// ---------- without an X display ----------

// Runs in a fresh process (a death test), so no connection of an earlier test is reused.
void bezDispleje() {
  unsetenv("DISPLAY");
  // The platform's own injection, counted: four batches tried means the thread went through them.
  std::atomic<int> vlozeno = 0;
  Platforma p = platforma();
  p.vloz = [vloz = p.vloz, &vlozeno](const Davka& d) {
    vloz(d);
    ++vlozeno;
  };
  NastavPlatformu(p);
  MysNa(10, 10);
  Tlacitko(0, true, 10, 10);
  Znak(U'ř');
  Klavesa(0x04, true, 0);
  const bool ok = testy::pockej([&] { return vlozeno == 4; }, 10s) && KdeJeMys() == std::pair{0.0, 0.0} &&
                  RozmeryObrazovky() == std::pair{0, 0} && Necinnost() == zaklad::Trvani{} &&
                  VstupniPlocha() == std::pair{std::string(), false} && ZabezpecenyVstup() && !KlavesaDrzena(0xA0) &&
                  !PrepinacZapnuty(0x14);
  std::exit(ok ? 0 : 1);
}

TEST(BezDispleje, NicNepadaAOtazkyJsouNezname) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(bezDispleje(), ::testing::ExitedWithCode(0),
              "vstupy: vstup nejde vložit — X displej \"\" se nepodařilo otevřít");
}

// ---------- injection into a real X server ----------

// An Xvfb of our own for the whole test program.
const std::string& displej() { return testy::displejProgramu(); }

// A full-screen window on the Xvfb that takes the focus and reads what arrives.
class NaXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(displej().empty()) << "Xvfb did not start";
    d_ = XOpenDisplay(displej().c_str());
    ASSERT_TRUE(d_);
    // Like any running application, the client has its keyboard map before input comes.
    XKeyEvent k{};
    k.type = KeyPress;
    k.display = d_;
    k.keycode = 38;
    znakUdalosti(k);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    okno_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 1280, 800, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d_, okno_);
    XSync(d_, False);
    XSetInputFocus(d_, okno_, RevertToParent, CurrentTime);
    XSync(d_, False);
    // Injected input must not race the map: nudge until the pointer shows up in our window.
    MysNa(5, 5);
    for (int i = 0; i < 100 && !prijde(MotionNotify, 50ms); ++i) MysNa(5 + i % 2, 5);
    vycisti();
  }
  void TearDown() override {
    if (d_) {
      XDestroyWindow(d_, okno_);
      XCloseDisplay(d_);
    }
  }

  // The next event of one of the given types (others are skipped), or nothing.
  std::optional<XEvent> prijde(int typ, std::chrono::milliseconds max = 3000ms) {
    const auto konec = std::chrono::steady_clock::now() + max;
    for (;;) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
        if (e.type == typ) return e;
      }
      const auto zbyva =
          std::chrono::duration_cast<std::chrono::milliseconds>(konec - std::chrono::steady_clock::now());
      if (zbyva <= 0ms) return std::nullopt;
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(zbyva.count()));
    }
  }
  void vycisti() {
    XSync(d_, False);
    std::this_thread::sleep_for(50ms);
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
    }
  }
  // The next key event of a non-modifier key.
  std::optional<XEvent> prijdeKlavesa(int typ) {
    for (;;) {
      auto e = prijde(typ);
      if (!e || !IsModifierKey(XkbKeycodeToKeysym(d_, static_cast<KeyCode>(e->xkey.keycode), 0, 0))) return e;
    }
  }
  // The character a key event gives to an ordinary client.
  char32_t znakUdalosti(XKeyEvent& e) {
    KeySym ks = NoSymbol;
    char buf[16];
    XLookupString(&e, buf, sizeof buf, &ks, nullptr);
    return xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks));
  }
  std::pair<int, int> ukazatel() {
    Window r, c;
    int x, y, wx, wy;
    unsigned m;
    XQueryPointer(d_, DefaultRootWindow(d_), &r, &c, &x, &y, &wx, &wy, &m);
    return {x, y};
  }

  Display* d_ = nullptr;
  Window okno_ = 0;
};

TEST_F(NaXvfb, PohybNaPresnyPixel) {
  for (auto [x, y] : {std::pair{100, 200}, std::pair{1279, 799}, std::pair{0, 0}, std::pair{641, 333}}) {
    MysNa(x, y);
    auto e = prijde(MotionNotify);
    ASSERT_TRUE(e);
    EXPECT_EQ((std::pair{e->xmotion.x_root, e->xmotion.y_root}), (std::pair{x, y}));
    EXPECT_EQ(ukazatel(), (std::pair{x, y}));
    EXPECT_EQ(KdeJeMys(), (std::pair{double(x), double(y)}));
  }
}

TEST_F(NaXvfb, TlacitkaNaMisteAKolecko) {
  struct Pripad {
    int tlacitko;
    unsigned x11;
  } pripady[] = {{0, 1}, {1, 3}, {2, 2}};
  for (const auto& p : pripady) {
    Tlacitko(p.tlacitko, true, 300, 400);
    auto dolu = prijde(ButtonPress);
    ASSERT_TRUE(dolu);
    EXPECT_EQ(dolu->xbutton.button, p.x11);
    EXPECT_EQ((std::pair{dolu->xbutton.x_root, dolu->xbutton.y_root}), (std::pair{300, 400}));
    Tlacitko(p.tlacitko, false, 310, 400);
    auto nahoru = prijde(ButtonRelease);
    ASSERT_TRUE(nahoru);
    EXPECT_EQ(nahoru->xbutton.button, p.x11);
    EXPECT_EQ(nahoru->xbutton.x_root, 310);
  }
  struct Kolo {
    std::int16_t svisle, vodorovne;
    unsigned tlacitko;
    int kolikrat;
  } kola[] = {{2, 0, 4, 2}, {-1, 0, 5, 1}, {0, 1, 6, 1}, {0, -3, 7, 3}};
  for (const auto& k : kola) {
    Kolecko(k.svisle, k.vodorovne);
    for (int i = 0; i < k.kolikrat; ++i) {
      auto e = prijde(ButtonPress);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->xbutton.button, k.tlacitko) << k.svisle << "," << k.vodorovne;
    }
    vycisti();
  }
}

TEST_F(NaXvfb, KlavesyPodleHid) {
  struct Pripad {
    std::uint16_t hid;
    KeySym ks;
  } pripady[] = {
      {0x04, XK_a},   {0x1E, XK_1},         {0x28, XK_Return},    {0xE4, XK_Control_R}, {0x58, XK_KP_Enter},
      {0x52, XK_Up},  {0x46, XK_Print},     {0x54, XK_KP_Divide}, {0xE3, XK_Super_L},   {0x65, XK_Menu},
      {0x45, XK_F12}, {0x62, XK_KP_Insert}, {0xE6, XK_Alt_R},     {0x4C, XK_Delete},
  };
  for (const auto& p : pripady) {
    ASSERT_TRUE(Klavesa(p.hid, true, 0));
    auto dolu = prijde(KeyPress);
    ASSERT_TRUE(dolu) << std::hex << p.hid;
    EXPECT_EQ(XkbKeycodeToKeysym(d_, static_cast<KeyCode>(dolu->xkey.keycode), 0, 0), p.ks) << std::hex << p.hid;
    ASSERT_TRUE(Klavesa(p.hid, false, 0));
    auto nahoru = prijde(KeyRelease);
    ASSERT_TRUE(nahoru);
    EXPECT_EQ(nahoru->xkey.keycode, dolu->xkey.keycode);
  }
}

TEST_F(NaXvfb, ZnakyVcetneCeskych) {
  const std::u32string text = U"aA1?řžěŘŽĚů€\U0001F600 ";
  for (char32_t z : text) Znak(z);
  for (char32_t z : text) {
    auto e = prijdeKlavesa(KeyPress);
    ASSERT_TRUE(e) << std::hex << static_cast<std::uint32_t>(z);
    EXPECT_EQ(znakUdalosti(e->xkey), z) << std::hex << static_cast<std::uint32_t>(z);
    auto u = prijdeKlavesa(KeyRelease);
    ASSERT_TRUE(u);
  }
}

TEST_F(NaXvfb, PujcenaKlavesaSeVraciAZnakZRozlozeniMaPrednost) {
  Znak(U'ř');
  auto e = prijdeKlavesa(KeyPress);
  ASSERT_TRUE(e);
  ASSERT_EQ(znakUdalosti(e->xkey), U'ř');
  const KeyCode pujcena = static_cast<KeyCode>(e->xkey.keycode);
  // After a quiet moment the borrowed keycode has no symbols again.
  bool vracena = false;
  for (int i = 0; i < 60 && !vracena; ++i) {
    std::this_thread::sleep_for(100ms);
    int n = 0;
    KeySym* s = XGetKeyboardMapping(d_, pujcena, 1, &n);
    vracena = true;
    for (int j = 0; j < n; ++j) vracena = vracena && s[j] == NoSymbol;
    XFree(s);
  }
  EXPECT_TRUE(vracena);
  // A layout that has the letter (ř on the Q key) is used as it is.
  const KeyCode q = XKeysymToKeycode(d_, XK_q);
  int n = 0;
  KeySym* puvodni = XGetKeyboardMapping(d_, q, 1, &n);
  std::vector<KeySym> zaloha(puvodni, puvodni + n);
  XFree(puvodni);
  KeySym ceske[2] = {XK_rcaron, XK_Rcaron};
  XChangeKeyboardMapping(d_, q, 2, ceske, 1);
  XSync(d_, False);
  vycisti();  // the injection side notices the new map by itself
  Znak(U'ř');
  Znak(U'Ř');
  auto male = prijdeKlavesa(KeyPress);
  ASSERT_TRUE(male);
  EXPECT_EQ(male->xkey.keycode, q);
  EXPECT_EQ(znakUdalosti(male->xkey), U'ř');
  auto velke = prijdeKlavesa(KeyPress);
  ASSERT_TRUE(velke);
  EXPECT_EQ(velke->xkey.keycode, q);
  EXPECT_TRUE(velke->xkey.state & ShiftMask);
  EXPECT_EQ(znakUdalosti(velke->xkey), U'Ř');
  XChangeKeyboardMapping(d_, q, n, zaloha.data(), 1);
  XSync(d_, False);
}

TEST_F(NaXvfb, StavKlavesADrzeneModifikatory) {
  EXPECT_FALSE(KlavesaDrzena(0xA0));
  Klavesa(0xE1, true, 0);  // left Shift
  ASSERT_TRUE(prijde(KeyPress));
  EXPECT_TRUE(KlavesaDrzena(0xA0));
  EXPECT_FALSE(KlavesaDrzena(0xA1));
  Klavesa(0xE1, false, 0);
  ASSERT_TRUE(prijde(KeyRelease));
  EXPECT_FALSE(KlavesaDrzena(0xA0));

  EXPECT_FALSE(PrepinacZapnuty(0x14));
  for (bool zapnuto : {true, false}) {
    Klavesa(0x39, true, 0);  // Caps Lock
    Klavesa(0x39, false, 0);
    ASSERT_TRUE(prijde(KeyRelease));
    EXPECT_EQ(PrepinacZapnuty(0x14), zapnuto);
    EXPECT_FALSE(PrepinacZapnuty(0x90));
  }

  // Ctrl+Alt+Delete releases the held Ctrl and Alt instead of pressing Delete.
  Klavesa(0xE0, true, 0);
  Klavesa(0xE2, true, 0);
  ASSERT_TRUE(prijde(KeyPress));
  ASSERT_TRUE(prijde(KeyPress));
  EXPECT_TRUE(KlavesaDrzena(0xA2));
  EXPECT_FALSE(Klavesa(0x4C, true, 2 | 4));
  ASSERT_TRUE(prijde(KeyRelease));
  ASSERT_TRUE(prijde(KeyRelease));
  EXPECT_FALSE(KlavesaDrzena(0xA2));
  EXPECT_FALSE(KlavesaDrzena(0xA4));
  EXPECT_FALSE(prijde(KeyPress, 200ms));
}

TEST_F(NaXvfb, ObrazovkaPlochaANecinnost) {
  EXPECT_EQ(RozmeryObrazovky(), (std::pair{1280, 800}));
  EXPECT_EQ(VstupniPlocha(), (std::pair{std::string("Default"), true}));
  EXPECT_FALSE(ZabezpecenyVstup());
  // Idle time grows while nothing happens; input starts it again, seen as a drop below what it was.
  ASSERT_TRUE(testy::pockej([] { return Necinnost() >= 1000ms; }));
  auto pred = Necinnost();
  MysNa(20, 20);
  ASSERT_TRUE(prijde(MotionNotify));
  EXPECT_TRUE(testy::pockej([&] { return Necinnost() < pred; }));
  ASSERT_TRUE(testy::pockej([] { return Necinnost() >= 1000ms; }));
  // The keep-awake nudge: a zero relative move counts as input.
  pred = Necinnost();
  ASSERT_TRUE(Zarad({Vstup{.typ = TypMys, .priznaky = MysPohyb}}));
  EXPECT_TRUE(testy::pockej([&] { return Necinnost() < pred; }));
  EXPECT_EQ(ukazatel(), (std::pair{20, 20}));
}

TEST_F(NaXvfb, VstrknutyVstupSePozna) {
  // XInput2 events go to a connection of their own: a client that selects them gets no core events.
  Display* d2 = XOpenDisplay(displej().c_str());
  ASSERT_TRUE(d2);
  int op, ev, er, maj = 2, min = 0;
  ASSERT_TRUE(XQueryExtension(d2, "XInputExtension", &op, &ev, &er));
  ASSERT_EQ(XIQueryVersion(d2, &maj, &min), Success);
  unsigned char maska[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(maska, XI_ButtonPress);
  XIEventMask m{XIAllMasterDevices, sizeof maska, maska};
  XISelectEvents(d2, okno_, &m, 1);
  XSync(d2, False);
  Tlacitko(0, true, 50, 60);
  Tlacitko(0, false, 50, 60);
  int zdroj = -1, hlavni = -1;
  for (int i = 0; i < 300 && zdroj < 0; ++i) {
    while (XPending(d2) && zdroj < 0) {
      XEvent e;
      XNextEvent(d2, &e);
      if (e.type != GenericEvent || e.xcookie.extension != op || !XGetEventData(d2, &e.xcookie)) continue;
      if (e.xcookie.evtype == XI_ButtonPress) {
        auto* de = static_cast<XIDeviceEvent*>(e.xcookie.data);
        zdroj = de->sourceid;
        hlavni = de->deviceid;
      }
      XFreeEventData(d2, &e.xcookie);
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(zdroj, 0) << "no XI_ButtonPress";
  EXPECT_TRUE(x11::JeVstrknuta(d2, zdroj));
  EXPECT_FALSE(x11::JeVstrknuta(d2, hlavni));  // the master pointer is no XTEST device
  EXPECT_TRUE(x11::JeVstrknuta(d2, 250));      // no such device (gone): not known to be a hand
  XCloseDisplay(d2);
}

}  // namespace
}  // namespace vstupy
