// A picture as a window's background: the server repaints exposed parts by itself.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>

namespace x11 {

// Puts sirka × vyska pixels 0xAARRGGBB (row y from `radek`, drawn opaque) into a new pixmap of the
// window's depth that becomes its background, and shows it.
void nastavPozadi(Display* d, Window w, int sirka, int vyska, const std::function<const std::uint32_t*(int y)>& radek);
// The same for a window of visual `v` and depth `hloubka`; a 32-bit ARGB window keeps each pixel's
// alpha (premultiplied, as the canvas draws it).
void nastavPozadi(Display* d, Window w, Visual* v, unsigned hloubka, int sirka, int vyska,
                  const std::function<const std::uint32_t*(int y)>& radek);

}  // namespace x11
