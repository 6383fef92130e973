// The application's window hosting a session's remote screen: the view of a real decoder is a child
// of the main window at the place the window gives it, and while it plays the metrics pill and the
// popup menu stay above it, drawn where they belong.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hlavni_okno_test.hpp"
#include "okno/skorapka/spust.hpp"
#include "okno/zasahy/idy.hpp"
#include "okno/zasahy/zasahy.hpp"
#include "testy/cekani.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"
#include "zobrazovac/pomocnik_test.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

struct Rgb {
  int r, g, b;
};

Rgb pixel(Display* d, Window w, int x, int y) {
  XImage* i = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!i) return {-1, -1, -1};
  const unsigned long p = XGetPixel(i, 0, 0);
  XDestroyImage(i);
  return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

bool blizko(Rgb a, Rgb b, int o = 24) {
  return std::abs(a.r - b.r) < o && std::abs(a.g - b.g) < o && std::abs(a.b - b.b) < o;
}

// The children of `rodic`, bottom first.
std::vector<Window> deti(Display* d, Window rodic) {
  Window koren = None, r = None, *v = nullptr;
  unsigned n = 0;
  std::vector<Window> o;
  if (XQueryTree(d, rodic, &koren, &r, &v, &n)) o.assign(v, v + n);
  if (v) XFree(v);
  return o;
}

std::string trida(Display* d, Window w) {
  XClassHint h{};
  if (!XGetClassHint(d, w, &h)) return {};
  std::string t = h.res_class ? h.res_class : "";
  XFree(h.res_name);
  XFree(h.res_class);
  return t;
}

// The children of `rodic` bottom first, each with its class, place and map state.
std::string popisDeti(Display* d, Window rodic) {
  std::string s;
  for (Window w : deti(d, rodic)) {
    XWindowAttributes a{};
    const bool zije = XGetWindowAttributes(d, w, &a);
    s += fmt::format("\n  {:#x} {} [{},{} {}x{}] {}", w, trida(d, w), a.x, a.y, a.width, a.height,
                     !zije                       ? "gone"
                     : a.map_state == IsViewable ? "viewable"
                                                 : "unmapped");
  }
  return s;
}

TEST(VnorenyObraz, PilulkaANabidkaNadHrajicimObrazem) {
  testy::Xvfb x{"1280x1024x24"};
  ASSERT_TRUE(x.bezi());
  testy::Promenna displej("DISPLAY", x.jmeno());
  auto spojeni = x11::Spojeni::otevri(x.jmeno());
  ASSERT_TRUE(spojeni);
  Display* d = spojeni->d();

  HlavniOknoZkousky okno(x.jmeno());
  const auto& o = okno.o;
  ASSERT_TRUE(testy::pockej([&] { return o->existuje(); }));
  const Window hlavni = o->popisovac();

  // A session tab in the console: the session's place lies below the tab bar and the panel.
  EXPECT_TRUE(o->posli(okno::zpravy::UkazSeznam{"Stroje"}));
  EXPECT_TRUE(o->posli(okno::zpravy::Zalozky{{okno::ZalozkaOkna{.nazev = "Eva"}}, 0}));
  okno::ObdelnikOkna m{};
  ASSERT_TRUE(testy::pockej([&] {
    m = o->mistoProRelaci();
    return m.sirka > 640 && m.vyska > 200;
  }));

  // The picture's own size fills the place: left half red, right half blue, 30 frames played round.
  const zobrazovac::Snimky s = zobrazovac::proud(false, 30, m.sirka & ~1, m.vyska & ~1);
  ASSERT_EQ(s.size(), 30u);
  zobrazovac::BeziciOkno v(m.sirka, m.vyska, hlavni, m.x, m.y);
  const Window video = v.plocha->Okno();
  ASSERT_NE(video, 0u);
  std::atomic<bool> hraje{true};
  std::thread prehravani([&] {
    for (std::size_t i = 0; hraje; ++i, std::this_thread::sleep_for(33ms))
      v.plocha->Ukaz(s[i % s.size()], i % s.size() == 0);
  });
  struct Stop {
    std::atomic<bool>& h;
    std::thread& t;
    ~Stop() {
      h = false;
      t.join();
    }
  } stop{hraje, prehravani};
  ASSERT_TRUE(testy::pockej([&] {
    return blizko(pixel(d, hlavni, m.x + m.sirka - 60, m.y + m.vyska / 2), {0, 0, 255}, 60);
  }));

  // The pill: in the session's bottom-right corner, above the video, opaque over the blue.
  EXPECT_TRUE(o->posli(okno::zpravy::StavRelace{"12 ms · 30 fps"}));
  Window pilulka = None;
  ASSERT_TRUE(testy::pockej([&] {
    const auto nahore = deti(d, hlavni);
    return !nahore.empty() && trida(d, pilulka = nahore.back()) == "VorlanexMetrika";
  })) << "the pill is not the top child";
  XWindowAttributes a{};
  EXPECT_TRUE(testy::pockej([&] {
    return XGetWindowAttributes(d, pilulka, &a) && a.map_state == IsViewable && a.x > m.x + m.sirka / 2 &&
           a.y > m.y + m.vyska / 2;
  })) << a.x
      << "," << a.y;
  EXPECT_TRUE(testy::pockej([&] { return blizko(pixel(d, hlavni, a.x + a.width / 2, a.y + 2), {6, 8, 10}, 8); }));
  EXPECT_TRUE(blizko(pixel(d, hlavni, a.x - 10, a.y + a.height / 2), {0, 0, 255}, 60)) << "the video left of the pill";

  // The popup menu, opened as the user opens it (the session panel's "Akce" chip clicked), hangs
  // above the video over its blue half. Its window follows every paint, so its place is read afresh
  // each time.
  std::optional<okno::ObdelnikPixelu> cip;
  ASSERT_TRUE(testy::pockej([&] {
    okno::HlavniOkno* h = o->hlavni();
    std::lock_guard l(h->zamekStavu());
    return (cip = h->zasahy().kresleniObdelnikPrvku(okno::idy::CipAkci)).has_value();
  }));
  EXPECT_EQ(testy::spustNaDispleji(x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(hlavni),
                                               std::to_string((cip->vlevo + cip->vpravo) / 2),
                                               std::to_string((cip->nahore + cip->dole) / 2), "click", "1"}),
            0);
  XWindowAttributes n{};
  Rgb stred{-1, -1, -1};
  const bool zakryto = testy::pockej([&] {
    const auto poradi = deti(d, hlavni);
    const auto nadVideem = std::find(poradi.begin(), poradi.end(), video);
    for (auto i = nadVideem; i != poradi.end(); ++i) {
      if (trida(d, *i) != "VorlanexNabidka" || !XGetWindowAttributes(d, *i, &n) || n.map_state != IsViewable) continue;
      const int sx = n.x + n.width / 2, sy = n.y + n.height / 2;
      stred = pixel(d, hlavni, sx, sy);
      return sx > m.x + m.sirka / 2 && sy > m.y && stred.r >= 0 && !blizko(stred, {0, 0, 255}, 60);
    }
    return false;
  });
  EXPECT_TRUE(zakryto) << "the menu does not cover the video's blue half; its middle shows " << stred.r << ","
                       << stred.g << "," << stred.b << "; the video is " << fmt::format("{:#x}", video)
                       << ", the children bottom first:" << popisDeti(d, hlavni);
  if (zakryto) {
    EXPECT_TRUE(blizko(pixel(d, hlavni, n.x + n.width / 2, n.y + n.height + 10), {0, 0, 255}, 60))
        << "the video below the menu";
  }

  // The children's own changes are not the main window's: it keeps its size and its place for the
  // session, and lives on when the video's window goes.
  EXPECT_EQ(o->mistoProRelaci(), m);
  hraje = false;
  v.plocha->Zavri();
  ASSERT_TRUE(testy::pockej([&] {
    const auto w = deti(d, hlavni);
    return std::find(w.begin(), w.end(), video) == w.end();
  }));
  EXPECT_FALSE(testy::pockej([&] { return !o->existuje(); }, 2s)) << "the main window ended with its child";
  EXPECT_EQ(o->mistoProRelaci(), m);
}

}  // namespace
