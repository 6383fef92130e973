/*
 * Draws rows of pixels into a client-side image, copies that to a server pixmap and makes it the
 * window's background. The first overload only fills in the screen's default visual and depth; the
 * second does the work. Sizes of zero or less leave the window untouched.
 */
#include "x11/pozadi.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace x11 {

void nastavPozadi(Display* d, Window w, int sirka, int vyska, const std::function<const std::uint32_t*(int y)>& radek) {
  const int obr = DefaultScreen(d);
  nastavPozadi(d, w, DefaultVisual(d, obr), static_cast<unsigned>(DefaultDepth(d, obr)), sirka, vyska, radek);
}

void nastavPozadi(Display* d, Window w, Visual* v, unsigned hloubka, int sirka, int vyska,
                  const std::function<const std::uint32_t*(int y)>& radek) {
  if (sirka <= 0 || vyska <= 0) return;
  XImage* i = XCreateImage(d, v, hloubka, ZPixmap, 0, nullptr, static_cast<unsigned>(sirka),
                           static_cast<unsigned>(vyska), 32, 0);
  if (!i) return;
  // Sized by the stride Xlib computed, which may include padding at the end of a row.
  std::vector<char> data(static_cast<std::size_t>(i->bytes_per_line) * static_cast<std::size_t>(vyska));
  i->data = data.data();
  const bool primo = i->bits_per_pixel == 32 && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
                     v->blue_mask == 0xFF && i->byte_order == LSBFirst;
  if (primo) {
    for (int y = 0; y < vyska; ++y) std::memcpy(data.data() + y * i->bytes_per_line, radek(y), sirka * 4u);
  } else {
    // Another visual: each pixel through its masks.
    auto slozka = [](unsigned long maska, std::uint32_t hodnota) {
      // A zero mask has no set bit, so the search below would never end.
      if (!maska) return 0UL;
      int posun = 0, bitu = 0;
      while (!((maska >> posun) & 1)) ++posun;
      while ((maska >> (posun + bitu)) & 1) ++bitu;
      // Keeps the top bits of the component: for mask 0xF800, posun is 11 and bitu 5, so 0xFF
      // becomes 31 and lands as 0xF800.
      return (static_cast<unsigned long>(hodnota & 0xFF) >> (8 - std::min(bitu, 8))) << posun;
    };
    for (int y = 0; y < vyska; ++y) {
      const std::uint32_t* r = radek(y);
      for (int x = 0; x < sirka; ++x)
        XPutPixel(i, x, y,
                  slozka(v->red_mask, r[x] >> 16) | slozka(v->green_mask, r[x] >> 8) | slozka(v->blue_mask, r[x]));
    }
  }
  const Pixmap pm = XCreatePixmap(d, w, static_cast<unsigned>(sirka), static_cast<unsigned>(vyska), hloubka);
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, i, 0, 0, 0, 0, static_cast<unsigned>(sirka), static_cast<unsigned>(vyska));
  XFreeGC(d, gc);
  // XDestroyImage would otherwise free memory that belongs to the vector.
  i->data = nullptr;  // ours
  XDestroyImage(i);
  XSetWindowBackgroundPixmap(d, w, pm);
  // The server keeps the pixmap alive while the window uses it, so our reference can go.
  XFreePixmap(d, pm);
  XClearWindow(d, w);
}

}  // namespace x11
