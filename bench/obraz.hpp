// The receiver's picture as a benchmark sees it from outside: its window and its pixels.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace role {

// The top-level window titled "Vzdálená plocha…" on the display, 0 when there is none.
inline Window oknoPrijemce(Display* d) {
  Window koren, rodic, *deti = nullptr;
  unsigned int n = 0;
  Window nalezeno = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &koren, &rodic, &deti, &n)) return 0;
  for (unsigned int i = 0; i < n && !nalezeno; ++i) {
    XTextProperty t;
    if (!XGetWMName(d, deti[i], &t)) continue;
    char** seznam = nullptr;
    int pocet = 0;
    if (Xutf8TextPropertyToTextList(d, &t, &seznam, &pocet) >= 0 && pocet > 0 &&
        std::string(seznam[0]).starts_with("Vzdálená plocha")) {
      nalezeno = deti[i];
    }
    if (seznam) XFreeStringList(seznam);
    XFree(t.value);
  }
  if (deti) XFree(deti);
  return nalezeno;
}

// The colour of one pixel of a window as 0xRRGGBB.
inline unsigned long pixel(Display* d, Window w, int x, int y) {
  XImage* i = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!i) return ~0UL;
  const unsigned long p = XGetPixel(i, 0, 0) & 0xFFFFFF;
  XDestroyImage(i);
  return p;
}

// The same colour give or take what coding shifts.
inline bool blizko(unsigned long a, unsigned long b) {
  for (int k = 0; k < 24; k += 8) {
    const int x = static_cast<int>((a >> k) & 0xFF), y = static_cast<int>((b >> k) & 0xFF);
    if (std::abs(x - y) > 48) return false;
  }
  return true;
}

}  // namespace role
