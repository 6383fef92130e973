// A moving strip on an X display for the benchmarks of a whole session.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <thread>

namespace role {

// Keeps a strip of the transmitter's screen moving at `fps` (its own connection and thread), so
// the encoder has a full stream to work on, not only the changes measured.
inline void pohyb(const std::string& displej, int sirka, int fps, std::stop_token stop) {
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) return;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 60, sirka, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect, &a);
  XMapRaised(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  for (long n = 0; !stop.stop_requested(); ++n) {
    for (int x = 0; x < sirka; x += 40) {
      const unsigned long h = static_cast<unsigned long>((x / 40 + n) * 2654435761UL);
      XSetForeground(d, gc, h & 0xFFFFFF);
      XFillRectangle(d, w, gc, (x + static_cast<int>(n * 12)) % sirka, 0, 40, 300);
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / fps));
  }
  XFreeGC(d, gc);
  XCloseDisplay(d);
}

// Covers the window `okno` (its own children stay on top) with a fine pattern of 2 × 2 cells in two
// shades of a colour, a new colour and a new pattern every second: each change is about the largest
// frame a picture can make, and the frames between stay small.
inline void podrobnyObraz(const std::string& displej, Window okno, int sirka, int vyska, std::stop_token stop) {
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) return;
  const int s = DefaultScreen(d);
  XImage* obraz = XCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap, 0,
                               static_cast<char*>(std::malloc(static_cast<std::size_t>(sirka) * vyska * 4)),
                               static_cast<unsigned>(sirka), static_cast<unsigned>(vyska), 32, 0);
  GC gc = XCreateGC(d, okno, 0, nullptr);
  std::uint32_t h = 2463534242u;
  auto dalsi = [&h] {  // xorshift: cheap, and no two seconds alike
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return h;
  };
  for (long n = 0; !stop.stop_requested(); ++n) {
    const unsigned long barva = (dalsi() & 0xFFFFFF) | 0x404040;
    const unsigned long tmava = (barva >> 1) & 0x7F7F7F;
    for (int y = 0; y + 1 < vyska; y += 2) {
      std::uint32_t bity = 0;
      for (int x = 0; x + 1 < sirka; x += 2) {
        if ((x & 63) == 0) bity = dalsi();
        const unsigned long p = (bity >> ((x >> 1) & 31)) & 1 ? barva : tmava;
        XPutPixel(obraz, x, y, p);
        XPutPixel(obraz, x + 1, y, p);
        XPutPixel(obraz, x, y + 1, p);
        XPutPixel(obraz, x + 1, y + 1, p);
      }
    }
    XPutImage(d, okno, gc, obraz, 0, 0, 0, 0, static_cast<unsigned>(sirka), static_cast<unsigned>(vyska));
    XSync(d, False);
    for (int i = 0; i < 10 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XFreeGC(d, gc);
  XDestroyImage(obraz);
  XCloseDisplay(d);
}

}  // namespace role
