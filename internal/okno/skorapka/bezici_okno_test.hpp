// The application's window (OknoAplikace, the whole shell) running on a thread of its own under a
// private X server, for tests that drive it the way the product does: posts from the test's thread
// (the logic's), clicks and keys, then what the repaint shows.
#pragma once

// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "okno/skorapka/napojeni.hpp"
#include "okno/skorapka/spust.hpp"
#include "okno/zasahy/vstup.hpp"
#include "testy/cekani.hpp"
#include "testy/ruka.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace okno {

// The window on a thread of its own (the test plays the logic's threads) and its private X server.
struct BeziciOkno {
  explicit BeziciOkno(std::shared_ptr<OknoAplikace> okno) : o(std::move(okno)) {}
  void spust() {
    vlakno = std::thread([this] {
      o->spust({.displej = x.jmeno()});
      skoncilo = true;
    });
  }
  // Starts the window without the application's own start ("" : no hand-off) and waits for it.
  bool spustBezPredani() {
    spust();
    return testy::pockej([&] { return o->existuje(); });
  }
  ~BeziciOkno() {
    if (!vlakno.joinable()) return;
    if (!skoncilo) testy::zavriOkno(x.jmeno(), o->popisovac());
    vlakno.join();
  }
  // Reads the state as a query would, under the state mutex.
  template <class F>
  auto stav(F f) {
    HlavniOkno* h = o->hlavni();
    std::lock_guard l(h->zamekStavu());
    return f(h->stav());
  }
  // Runs f on the window's parts under the state mutex, as the window thread's own work does, and
  // wakes the loop so that a repaint it asked for happens.
  template <class F>
  auto vOkne(F f) {
    HlavniOkno* h = o->hlavni();
    struct Probud {
      HlavniOkno* h;
      ~Probud() { h->smycka().probud(); }
    } probud{h};
    std::lock_guard l(h->zamekStavu());
    return f(*h);
  }
  // Waits until f(state, hit table) holds, waking the loop meanwhile.
  template <class F>
  [[nodiscard]] bool cekej(F f) {
    return testy::pockej([&] { return vOkne([&](HlavniOkno& h) { return f(h.stav(), h.zasahy()); }); });
  }

  // The element's rectangle as the last paint registered it, in the window's pixels.
  std::optional<ObdelnikPixelu> prvek(int id) {
    return vOkne([&](HlavniOkno& h) { return h.zasahy().kresleniObdelnikPrvku(id); });
  }
  std::optional<std::pair<int, int>> stred(int id) {
    const auto r = prvek(id);
    if (!r) return std::nullopt;
    return std::pair{(r->vlevo + r->vpravo) / 2, (r->nahore + r->dole) / 2};
  }
  // A point of the design's units in the window's pixels.
  std::pair<int, int> bod(float x, float y) {
    return stav([&](StavKresleni& s) {
      return std::pair{static_cast<int>(x * s.meritko + s.posunX), static_cast<int>(y * s.meritko + s.posunY)};
    });
  }
  // Waits for element `id` to be painted and gives its centre.
  std::optional<std::pair<int, int>> pockejNa(int id) {
    std::optional<std::pair<int, int>> b;
    testy::vyckej([&] { return o->hlavniVidet() && (b = stred(id)).has_value(); });
    return b;
  }

  // A click through XTEST (xdotool), as injected input arrives; `dalsi` are further xdotool steps.
  void klikniX(std::pair<int, int> bod, std::vector<std::string> dalsi = {}) {
    const std::string w = std::to_string(o->popisovac());
    std::vector<std::string> a{
        "xdotool", "mousemove", "--window", w, std::to_string(bod.first), std::to_string(bod.second), "click", "1"};
    a.insert(a.end(), dalsi.begin(), dalsi.end());
    EXPECT_EQ(testy::spustNaDispleji(x.jmeno(), a), 0);
  }
  void klavesaX(std::vector<std::string> klavesy) {
    klavesy.insert(klavesy.begin(), {"xdotool", "key"});
    EXPECT_EQ(testy::spustNaDispleji(x.jmeno(), klavesy), 0);
  }
  // The local user's input: through the server's own devices, which are no XTEST ones. Each
  // returns once the window has handled it.
  testy::Ruka& ruka() {
    if (!ruka_) ruka_ = std::make_unique<testy::Ruka>(x.jmeno());
    EXPECT_TRUE(ruka_->funguje());
    return *ruka_;
  }
  void klikniRukou(std::pair<int, int> bod) {
    ruka().klikni(o->popisovac(), bod.first, bod.second);
    EXPECT_TRUE(zpracovano());
  }
  bool klikniRukou(int id) {
    const auto b = pockejNa(id);
    if (b) klikniRukou(*b);
    return b.has_value();
  }
  // The server's own mouse has no wheel: the record the XInput2 wheel of a device that is no XTEST
  // one turns into, handed to the shell's input.
  void koleckoRukou(std::pair<int, int> bod, int zarezu, bool vlozene = false) {
    vOkne([&](HlavniOkno&) {
      VstupOkna& v = o->spojena()->vstup();
      v.pohyb({.x = bod.first, .y = bod.second}, false);
      v.kolecko({.x = bod.first, .y = bod.second, .vlozena = vlozene}, zarezu * 120);
    });
  }
  // The key of X keysym `znak`, where the keyboard is.
  void klavesaRukou(unsigned long znak) {
    ruka().klavesa(znak);
    EXPECT_TRUE(zpracovano());
  }
  // Whether the window has handled all input given so far: a pointer move of one pixel, given
  // after it and seen nowhere before, reaches the window's state. The state keeps the pointer in
  // design units of the layout the move came under: the one before, or one a repaint made since.
  // A child that takes the pointer there (the session's view, shown again) gets the move instead:
  // then it goes to the window's top left corner, the caption's or the frame's.
  bool zpracovano() {
    Display* d = displej();
    const Window w = o->popisovac();
    Window koren = None, dite = None;
    int rx = 0, ry = 0, px = 0, py = 0;
    unsigned maska = 0;
    XQueryPointer(d, w, &koren, &dite, &rx, &ry, &px, &py, &maska);
    const auto g = geometrie();
    struct Rozvrzeni {
      float meritko, posunX, posunY;
      std::pair<float, float> mys;
    };
    auto rozvrzeni = [&] {
      return stav([](StavKresleni& s) { return Rozvrzeni{s.kresleniMeritko(), s.posunX, s.posunY, {s.mysX, s.mysY}}; });
    };
    auto vNavrhu = [&](const Rozvrzeni& r, int x, int y) {
      return std::pair{(static_cast<float>(x) - r.posunX) / r.meritko, (static_cast<float>(y) - r.posunY) / r.meritko};
    };
    auto posun = [&](int x, int y, std::chrono::steady_clock::duration max) {
      const Rozvrzeni pred = rozvrzeni();
      if (vNavrhu(pred, x, y) == pred.mys) x = x - 1 >= 0 ? x - 1 : x + 1;
      ruka().presun(w, x, y);
      return testy::pockej(
          [&] {
            const Rozvrzeni ted = rozvrzeni();
            return ted.mys == vNavrhu(pred, x, y) || ted.mys == vNavrhu(ted, x, y);
          },
          max);
    };
    const int x = std::clamp(px, 0, g[2] - 1), y = std::clamp(py, 0, g[3] - 1);
    return posun(x + 1 < g[2] ? x + 1 : x - 1, y, std::chrono::seconds(2)) || posun(2, 1, std::chrono::seconds(30));
  }

  // The test's own connection to the display, opened on first use. It records errors: a window the
  // application destroys between a listing and a read is a BadWindow, which Xlib's default handler
  // answers with exit.
  Display* displej() {
    if (!spojeni) spojeni = x11::Spojeni::otevri(x.jmeno());
    return spojeni ? spojeni->d() : nullptr;
  }
  // The first window of class `trida` ("VorlanexVytrzena", "VorlanexOtazka", …) among the
  // descendants of `rodic` (0: the root window), or None.
  Window oknoTridy(const char* trida, Window rodic = 0) {
    Display* d = displej();
    if (!d) return None;
    Window koren = None, nad = None, *deti = nullptr;
    unsigned pocet = 0;
    if (!XQueryTree(d, rodic ? rodic : DefaultRootWindow(d), &koren, &nad, &deti, &pocet)) return None;
    Window nalezeno = None;
    for (unsigned i = 0; i < pocet && nalezeno == None; ++i) {
      XClassHint h{};
      if (XGetClassHint(d, deti[i], &h)) {
        if (h.res_class && std::string(h.res_class) == trida) nalezeno = deti[i];
        if (h.res_name) XFree(h.res_name);
        if (h.res_class) XFree(h.res_class);
      }
      if (nalezeno == None) nalezeno = oknoTridy(trida, deti[i]);
    }
    if (deti) XFree(deti);
    return nalezeno;
  }
  bool videt(Window w) {
    XWindowAttributes a{};
    return w != None && XGetWindowAttributes(displej(), w, &a) && a.map_state == IsViewable;
  }
  // The main window's place and size: x, y, width, height.
  std::array<int, 4> geometrie() {
    XWindowAttributes a{};
    XGetWindowAttributes(displej(), o->popisovac(), &a);
    return {a.x, a.y, a.width, a.height};
  }
  // One pixel of a window (0: the main window) as 0xRRGGBB, -1 when it cannot be read.
  int pixel(int px, int py, unsigned long okno = 0) {
    Display* d = displej();
    if (!d) return -1;
    XImage* i = XGetImage(d, okno ? okno : o->popisovac(), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!i) return -1;
    const int p = static_cast<int>(XGetPixel(i, 0, 0) & 0xFFFFFF);
    XDestroyImage(i);
    return p;
  }
  // Waits until the pixel shows `barva`, give or take `odchylka` per channel.
  bool ukazuje(int px, int py, int barva, int odchylka = 24, unsigned long okno = 0) {
    auto blizko = [&](int p) {
      if (p < 0) return false;
      for (int posun : {0, 8, 16})
        if (std::abs((p >> posun & 0xFF) - (barva >> posun & 0xFF)) > odchylka) return false;
      return true;
    };
    return testy::pockej([&] {
      o->hlavni()->smycka().probud();
      return blizko(pixel(px, py, okno));
    });
  }

  testy::Xvfb x{"1280x1024x24"};
  std::shared_ptr<OknoAplikace> o;
  std::thread vlakno;
  std::atomic<bool> skoncilo{false};
  std::unique_ptr<x11::Spojeni> spojeni;
  std::unique_ptr<testy::Ruka> ruka_;
};

}  // namespace okno
