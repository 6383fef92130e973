// The customer's frame under Xvfb: its pixels on the screen, clicks through the glow and the bar to
// the window below, the button's injected press that ends nothing, and the frame served by the main
// window's loop.
// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "okno/most/obsluha.hpp"
#include "okno/skorapka/okno_ve_smycce_test.hpp"
#include "okno/skorapka/ramecek_x11.hpp"
#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

struct PruhledRamecku {
  static void klik(Ramecek& r, bool vstrknuty) { r.klik(vstrknuty); }
};

namespace {

using namespace std::chrono_literals;

TEST(Ramecek, CasTitulekAZare) {
  struct Cas {
    std::int64_t ms;
    const char* text;
  };
  for (const Cas c : {Cas{0, "0:00"},
                      {999, "0:00"},
                      {65'000, "1:05"},
                      {3'599'999, "59:59"},
                      {3'600'000, "1:00:00"},
                      {3'661'000, "1:01:01"},
                      {36'000'000, "10:00:00"},
                      {-5, "0:00"}})
    EXPECT_EQ(trvaniRamce(c.ms), c.text) << c.ms;

  EXPECT_EQ(titulekRamce(""), "Technik je připojený");
  EXPECT_EQ(titulekRamce("Jana Nováková"), "Jana Nováková je připojený");
  EXPECT_EQ(zaklad::jednotkyUtf16(titulekRamce(std::string(300, 'x'))), 191u);

  struct Zare {
    int d;
    std::uint32_t argb;
  };
  // Alpha floor(120 (1 − d/120)²), the colour (214, 60, 48) premultiplied by it and truncated.
  for (const Zare c : {Zare{0, 0x78641C16}, {60, 0x1E190705}, {109, 0x01000000}, {110, 0}, {120, 0}, {-1, 0}})
    EXPECT_EQ(pixelZare(c.d), c.argb) << c.d;
}

// A white window over the whole screen below the frame, that records presses reaching it.
struct Podklad {
  std::string displej = testy::displejProgramu();
  Display* d = XOpenDisplay(displej.c_str());
  Window w = None;
  Podklad() {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(d, DefaultScreen(d));
    a.event_mask = ButtonPressMask;
    w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1280, 800, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(d, w);
    XSync(d, False);
  }
  ~Podklad() {
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  // Waits for a press on the window at (x, y) of the screen.
  bool stisk(int x, int y) {
    return testy::pockej([&] {
      XEvent e;
      while (XCheckWindowEvent(d, w, ButtonPressMask, &e))
        if (e.xbutton.x_root == x && e.xbutton.y_root == y) return true;
      return false;
    });
  }
};

int xdotool(std::vector<std::string> a) {
  a.insert(a.begin(), "xdotool");
  return testy::spustNaDispleji(testy::displejProgramu(), a);
}

// The screen's pixel at (x, y) shows the colour (0xRRGGBB) within a few seconds.
bool ukazuje(int x, int y, std::uint32_t c) {
  return testy::ukazujeBarvu(testy::displejProgramu(), 0, {{x, y, 1, 1}},
                             {static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)},
                             5000ms, 8);
}

// The frame's windows of a class, as the server lists them.
int oken(const char* trida) {
  std::string vystup;
  testy::spustNaDispleji(testy::displejProgramu(), {"xdotool", "search", "--class", trida}, &vystup);
  return static_cast<int>(std::count(vystup.begin(), vystup.end(), '\n'));
}

struct RamecekNaDispleji : ::testing::Test {
  Podklad podklad;
  zaklad::FalesneHodiny hodiny;
  std::vector<bool> tiky;
  std::atomic<int> ukonceni{0};
  std::unique_ptr<Ramecek> r = std::make_unique<Ramecek>(
      x11::Spojeni::otevri(testy::displejProgramu()),
      HakyRamce{.ukoncit = [this] { ++ukonceni; }, .hodiny = [this](bool z) { tiky.push_back(z); }, .konec = {}},
      hodiny);
};

// On the 1280 × 800 screen: the glow along every edge, the bar at the top centre with its dot and
// button, nothing over the middle; presses at the bar's text and in the glow reach the window below.
TEST_F(RamecekNaDispleji, PixelyAPruchodnost) {
  ASSERT_TRUE(r->zapniRamec("Jana"));
  EXPECT_EQ(tiky, std::vector<bool>{true});
  const int lx = (1280 - 420) / 2, ly = 24;
  EXPECT_TRUE(ukazuje(0, 400, 0x641C16)) << "the glow at the edge (premultiplied, no compositor)";
  EXPECT_TRUE(ukazuje(1279, 799, 0x641C16));
  EXPECT_TRUE(ukazuje(640, 400, 0xFFFFFF)) << "nothing over the middle";
  EXPECT_TRUE(ukazuje(130, 400, 0xFFFFFF)) << "the glow ends 120 pixels in";
  EXPECT_TRUE(ukazuje(lx + 5, ly + 22, 0x101418)) << "the bar";
  EXPECT_TRUE(ukazuje(lx + 18, ly + 22, 0xD24B3A)) << "its dot";
  EXPECT_TRUE(ukazuje(lx + 316 + 3, ly + 7 + 3, 0xD24B3A)) << "the button";

  for (auto [x, y] : {std::pair{lx + 60, ly + 22}, {3, 400}}) {
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    EXPECT_TRUE(podklad.stisk(x, y)) << x << "," << y;
  }

  r->vypniRamec();
  EXPECT_EQ(tiky, (std::vector<bool>{true, false}));
  EXPECT_EQ(oken("VorlanexLista") + oken("VorlanexRamec") + oken("VorlanexUkoncit"), 0);
  EXPECT_TRUE(ukazuje(0, 400, 0xFFFFFF));
}

// A second frame replaces the first and counts from zero; without a name it does not keep the
// last technician's, the bar says "Technik".
TEST_F(RamecekNaDispleji, DruhyRamecNahradiPrvni) {
  ASSERT_TRUE(r->zapniRamec("Jana"));
  const Window prvni = r->lista();
  hodiny.posun(3600s + 65s);
  EXPECT_EQ(r->cas(), "1:01:05");
  ASSERT_TRUE(r->zapniRamec(std::nullopt));
  EXPECT_EQ(r->jmeno(), "");
  EXPECT_EQ(titulekRamce(r->jmeno()), "Technik je připojený");
  EXPECT_EQ(r->cas(), "0:00");
  EXPECT_NE(r->lista(), prvni);
  EXPECT_EQ(tiky, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(oken("VorlanexLista"), 1);
  EXPECT_EQ(oken("VorlanexRamec"), 1);
}

// The frame on the main window's loop: an injected press shows the button pressed and its release
// ends nothing; a local click ends the customer's session through the application's handler.
TEST(RamecekVeSmycce, VstrknutyKlikNicMistniUkonci) {
  std::atomic<int> ukonceni{0};
  Obsluha h;
  h.ChceUkoncit = [&] { ++ukonceni; };
  Nastav(h);
  {
    OknoVeSmycce o;
    ASSERT_TRUE(o.o);
    std::unique_ptr<Ramecek> r = ramecekHlavnihoOkna(*o.o);
    ASSERT_TRUE(r);
    bool zapnuto = false, zrusit = false;
    // The frame is the window thread's: built and dropped in its turns.
    o.o->priProbuzeni([&] {
      if (!zapnuto && r) zapnuto = r->zapniRamec("Jana");
      if (zrusit) r.reset();
    });
    o.vlakno = std::thread([&] { o.o->bez(); });
    ASSERT_TRUE(o.cekej([&] { return zapnuto; }));
    const int x = (1280 - 420) / 2 + 316 + 45, y = 24 + 7 + 15;
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}), 0);
    EXPECT_TRUE(o.cekej([&] { return r->stisknuto(); }));
    EXPECT_TRUE(ukazuje(x - 42, y - 12, 0xAA3A2D)) << "pressed";
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(o.cekej([&] { return !r->stisknuto(); }));
    EXPECT_TRUE(ukazuje(x - 42, y - 12, 0xD24B3A));
    EXPECT_EQ(ukonceni, 0) << "an injected click ends nothing";

    o.pod([&] { PruhledRamecku::klik(*r, false); });
    EXPECT_TRUE(testy::pockej([&] { return ukonceni == 1; }));
    o.pod([&] { PruhledRamecku::klik(*r, true); });
    o.pod([&] { zrusit = true; });
    ASSERT_TRUE(o.cekej([&] { return !r; }));
    o.zavri();
  }
  Nastav({});
  EXPECT_EQ(ukonceni, 1);
}

}  // namespace
}  // namespace okno
