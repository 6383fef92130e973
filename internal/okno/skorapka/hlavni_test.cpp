// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "okno/skorapka/hlavni.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstring>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/xvfb.hpp"

namespace okno {
namespace {

// The table covers both clamps and the truncation between them. A height of 2419 gives a scale of
// 1.99996, so 919.98 and 1015.98 are cut to 919 and 1015, while one pixel more reaches the clamp
// and gives the full 920 x 1016.
TEST(Umisteni, MeritkoZVyskyPracovniPlochy) {
  struct Pripad {
    int vyska;
    int sirkaObsahu, vyskaObsahu;
  } pripady[] = {
      {1024, 460, 508},  // 0.85 is clamped to 1
      {1040, 460, 508},  {1400, 532, 588},  {2100, 798, 882},
      {2419, 919, 1015}, {2420, 920, 1016},  // 2 and more is clamped to 2
      {4000, 920, 1016},
  };
  for (const auto& p : pripady) {
    // The width stays at 3000 because it must not influence the size.
    const Umisteni u = umisteniOkna({0, 0, 3000, p.vyska});
    EXPECT_EQ(u.sirka, p.sirkaObsahu) << p.vyska;
    EXPECT_EQ(u.vyska, p.vyskaObsahu) << p.vyska;
  }
  // Centred in the work area, not the screen; odd remainders truncate.
  const Umisteni u = umisteniOkna({100, 30, 1001, 1040});
  // 541 / 2 is cut to 270, so x is 370; y is 30 + 266 = 296.
  EXPECT_EQ(u.x, 100 + (1001 - 460) / 2);
  EXPECT_EQ(u.y, 30 + (1040 - 508) / 2);
}

// Plays the window manager's part by setting the work area on the root window.
void nastavPracovniPlochu(Display* d, long x, long y, long w, long h) {
  const Atom wa = XInternAtom(d, "_NET_WORKAREA", False);
  long hodnoty[4] = {x, y, w, h};
  XChangeProperty(d, DefaultRootWindow(d), wa, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hodnoty), 4);
  // Waits until the server has handled the change, because the window under test reads it over a
  // different connection.
  XSync(d, False);
}

// A private X server with a client connection of its own, through which the tests see the window
// from outside. The destructor closes the connection before the member x, and with it the server,
// goes away.
struct Displej {
  explicit Displej(const char* rozmer) : x(rozmer) { d = XOpenDisplay(x.jmeno().c_str()); }
  ~Displej() {
    if (d) XCloseDisplay(d);
  }
  testy::Xvfb x;
  Display* d = nullptr;
};

// The work area of 1920 x 1400 starts 24 below the top: the scale is 1.157, the client area 532 x
// 588, and the place (1920 - 532) / 2 = 694 across and 24 + 406 = 430 down.
TEST(HlavniOkno, TridaVelikostUmisteniAZaznamy) {
  Displej dx("1920x1600x24");
  ASSERT_TRUE(dx.d);
  nastavPracovniPlochu(dx.d, 0, 24, 1920, 1400);
  // Has to exist before vytvor(), which writes the lines compared at the end.
  testy::ZachytLogu log;
  auto o = HlavniOkno::vytvor({.displej = dx.x.jmeno()});
  ASSERT_TRUE(o);
  XClassHint trida{};
  ASSERT_TRUE(XGetClassHint(dx.d, o->okno(), &trida));
  EXPECT_STREQ(trida.res_class, "VorlanexOkno");
  // XGetClassHint() allocates both strings and leaves freeing them to the caller.
  XFree(trida.res_name);
  XFree(trida.res_class);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dx.d, o->okno(), &a));
  EXPECT_EQ(a.width, 532);
  EXPECT_EQ(a.height, 588);
  EXPECT_EQ(a.x, (1920 - 532) / 2);
  EXPECT_EQ(a.y, 24 + (1400 - 588) / 2);
  EXPECT_EQ(a.map_state, IsUnmapped);  // created hidden
  XSizeHints h{};
  long dodano = 0;
  ASSERT_TRUE(XGetWMNormalHints(dx.d, o->okno(), &h, &dodano));
  EXPECT_EQ(h.min_width, 532);
  EXPECT_EQ(h.max_width, 532);
  EXPECT_EQ(h.min_height, 588);
  EXPECT_EQ(h.max_height, 588);
  // Comparing the whole list also fixes the order of the lines and that no others are logged.
  EXPECT_EQ(log.radky(), (std::vector<std::string>{
                             "okno: DPI 96, pracovní plocha 1920x1400, měřítko 1.157\n",
                             "okno: chtěl jsem obsah 532x588, okno 532x588 na [694,430]\n",
                             "okno: dostal jsem okno 532x588, klient 532x588\n",
                         }));
}

// No work area is set here, so the full screen stands in: 0.42 * 1024 / 508 is 0.847, which the
// clamp raises to 1.
TEST(HlavniOkno, BezPracovniPlochyCelaObrazovkaADpiZeZdroju) {
  Displej dx("1280x1024x24");
  ASSERT_TRUE(dx.d);
  const char* zdroje = "Xft.dpi:\t144\n";
  XChangeProperty(dx.d, DefaultRootWindow(dx.d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(zdroje), static_cast<int>(std::strlen(zdroje)));
  // Xlib reads the resource string when a display is opened, so it must be on the server before
  // vytvor() connects.
  XSync(dx.d, False);
  testy::ZachytLogu log;
  auto o = HlavniOkno::vytvor({.displej = dx.x.jmeno()});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->dpi(), 144u);
  ASSERT_FALSE(log.radky().empty());
  EXPECT_EQ(log.radky()[0], "okno: DPI 144, pracovní plocha 1280x1024, měřítko 1.000\n");
}

// The loop: a post from another thread wakes it, the window shows and is painted from the
// back-buffer, and the window manager's close request ends the loop.
TEST(HlavniOkno, SmyckaProbuzeniKresleniAZavreni) {
  Displej dx("1280x1024x24");
  ASSERT_TRUE(dx.d);
  auto o = HlavniOkno::vytvor({.displej = dx.x.jmeno(), .kresli = [](platno::Platno& p, int w, int h) {
                                 p.vypln({0, 0, w, h}, {10, 200, 30});
                               }});
  ASSERT_TRUE(o);
  const Window okno = o->okno();
  std::atomic<int> probuzeni{0};
  o->priProbuzeni([&] {
    // Only the first wake shows the window. The call comes from the loop, so ukaz() runs on the
    // window thread.
    if (probuzeni++ == 0) o->ukaz();
  });
  std::atomic<int> videnychUdalosti{0};
  o->pridejObsluhu([&](XEvent&) {
    ++videnychUdalosti;
    // Returning true would keep the event from the window, which would then miss its MapNotify and
    // the close request.
    return false;
  });
  std::atomic<bool> konec{false};
  std::thread vlakno([&] {
    o->bez();
    konec = true;
  });
  // The thread may not have reached its loop yet; the test counts on the wake not being lost.
  o->smycka().probud();
  // The colour shows up only if the wake, the mapping, the painter and the copy from the
  // back-buffer all worked.
  EXPECT_TRUE(testy::ukazujeBarvu(dx.x.jmeno(), okno, {{0, 0, 460, 508}}, {10, 200, 30}, std::chrono::seconds(10)));
  EXPECT_GT(videnychUdalosti.load(), 0);
  // No priZavreni() is set, so the request goes straight to znic(), which ends the loop.
  EXPECT_TRUE(testy::zavriOkno(dx.x.jmeno(), okno));
  EXPECT_TRUE(testy::pockej([&] { return konec.load(); }));
  if (!konec) {
    o->znic();  // only reached when the close request was lost: do not hang the program
    o->smycka().probud();
  }
  vlakno.join();
  EXPECT_TRUE(o->znicene());
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// Paste asks the clipboard's owner and finishes on the window thread when its answer comes.
TEST(HlavniOkno, VlozeniZeSchrankyJinehoKlienta) {
  Displej dx("1280x1024x24");
  ASSERT_TRUE(dx.d);
  auto o = HlavniOkno::vytvor({.displej = dx.x.jmeno()});
  ASSERT_TRUE(o);
  // The last letter is not ASCII, so the text also tests the encoding.
  std::string vstup = "ahoj z venku ž";
  ASSERT_EQ(
      testy::spustNaDispleji(dx.x.jmeno(), {"xclip", "-i", "-l", "1", "-selection", "clipboard"}, nullptr, &vstup), 0);
  // xclip serves from a child of its own: ask once it owns the clipboard.
  const Atom clipboard = XInternAtom(dx.d, "CLIPBOARD", False);
  ASSERT_TRUE(testy::pockej([&] { return XGetSelectionOwner(dx.d, clipboard) != None; }));
  // The paste callback fills vlozeno on the window thread while the test thread polls it, so both
  // take this lock.
  std::mutex m;
  std::optional<std::string> vlozeno;
  std::atomic<bool> pozadano{false};
  o->priProbuzeni([&] {
    // The loop can be woken more than once, but xclip was told to serve a single request, so the
    // paste is asked for only once.
    if (pozadano.exchange(true)) return;
    o->schranka().vloz([&](std::string t) {
      std::lock_guard l(m);
      vlozeno = std::move(t);
    });
  });
  std::thread vlakno([&] { o->bez(); });
  o->smycka().probud();
  EXPECT_TRUE(testy::pockej([&] {
    std::lock_guard l(m);
    return vlozeno.has_value();
  }));
  {
    std::lock_guard l(m);
    EXPECT_EQ(vlozeno, "ahoj z venku ž");
  }
  // The window was never shown, yet it still takes the close request, which ends bez() and lets
  // join() return.
  testy::zavriOkno(dx.x.jmeno(), o->okno());
  vlakno.join();
}

}  // namespace
}  // namespace okno
