/*
 * Gives small X11 windows their rounded outline, painted background and icon, and decides when
 * windows kept on top must be raised again. Stacking runs on a process-wide list of window ids
 * without a lock, so it belongs to one thread. `sledujPotomky` makes the server report changes
 * among the parent's children, and `sourozenecNahoru` checks each such event against the list. It
 * only answers; the raising is left to the caller.
 */
#include "okno/skorapka/tvar_x11.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>

#include "platno/ikona.hpp"
#include "x11/pozadi.hpp"
#include "x11/spojeni.hpp"

namespace okno {

// Each row is inset by the ellipse at its centre. For 20 × 10 with `prumer` 8, both radii are 4:
// row 0 has dy 3.5, so its inset rounds to 2 and 16 pixels remain; row 1 keeps 18 and row 2 all
// 20.
std::vector<XRectangle> zaoblenyObdelnik(int sirka, int vyska, int prumer) {
  std::vector<XRectangle> r;
  if (sirka <= 0 || vyska <= 0) return r;
  const double rx = std::min(prumer, sirka) / 2.0, ry = std::min(prumer, vyska) / 2.0;
  for (int y = 0; y < vyska; ++y) {
    // Distance of the row's centre from the nearer corner ellipse's centre line.
    const double dy = std::max({0.0, ry - (y + 0.5), (y + 0.5) - (vyska - ry)});
    int odsazeni = 0;
    if (dy > 0 && ry > 0) {
      const double t = std::clamp(dy / ry, 0.0, 1.0);
      odsazeni = static_cast<int>(std::lround(rx - rx * std::sqrt(1 - t * t)));
    }
    // A narrow row can vanish: 2 × 8 with `prumer` 8 has an inset of 1 in row 0, leaving nothing.
    const int w = sirka - 2 * odsazeni;
    if (w > 0) r.push_back({static_cast<short>(odsazeni), static_cast<short>(y), static_cast<unsigned short>(w), 1});
  }
  return r;
}

void zaobli(Display* d, Window w, int sirka, int vyska, int prumer) {
  std::vector<XRectangle> r = zaoblenyObdelnik(sirka, vyska, prumer);
  // YXBanded holds because the rows come top to bottom, one per y. An empty list leaves an empty
  // shape.
  XShapeCombineRectangles(d, w, ShapeBounding, 0, 0, r.data(), static_cast<int>(r.size()), ShapeSet, YXBanded);
}

void namalujPozadi(Display* d, Window w, int sirka, int vyska,
                   const std::function<void(platno::Platno&, int, int)>& kresli) {
  if (sirka <= 0 || vyska <= 0) return;
  // Painted in memory: Cairo's X backend keeps per-display font data that it does not free.
  platno::Obraz o(sirka, vyska);
  kresli(o.platno(), sirka, vyska);
  x11::nastavPozadi(d, w, sirka, vyska, [&](int y) { return o.radek(y); });
}

void sledujPotomky(Display* d, Window rodic) {
  XWindowAttributes a{};
  // XSelectInput replaces this connection's whole mask, hence the read first.
  if (XGetWindowAttributes(d, rodic, &a)) XSelectInput(d, rodic, a.your_event_mask | SubstructureNotifyMask);
}

namespace {
std::vector<Window>& nahore() {
  static std::vector<Window> w;
  return w;
}
bool nase(Window w) { return std::find(nahore().begin(), nahore().end(), w) != nahore().end(); }
}  // namespace

void drzNahore(Window w) {
  if (!nase(w)) nahore().push_back(w);
}

void pustNahore(Window w) { std::erase(nahore(), w); }

bool drzenoNahore(Window w) { return nase(w); }

bool sourozenecNahoru(const XEvent& e, Window rodic) {
  switch (e.type) {
    // `event` equals `rodic` only when reported through the parent; a window's own StructureNotify
    // copy is ignored.
    case MapNotify: return e.xmap.event == rodic && !nase(e.xmap.window);
    case ConfigureNotify: return e.xconfigure.event == rodic && !nase(e.xconfigure.window);
    case CirculateNotify:
      return e.xcirculate.event == rodic && !nase(e.xcirculate.window) && e.xcirculate.place == PlaceOnTop;
    case ReparentNotify: return e.xreparent.event == rodic && e.xreparent.parent == rodic && !nase(e.xreparent.window);
    default: return false;
  }
}

void nastavIkonu(Display* d, Window w) {
  // Width, height, then the rows, one CARDINAL (a long in Xlib) per pixel, for every size.
  static const std::vector<unsigned long> data = [] {
    std::vector<unsigned long> v;
    for (int n : {16, 24, 32, 48, 64, 128}) {
      v.push_back(static_cast<unsigned long>(n));
      v.push_back(static_cast<unsigned long>(n));
      for (std::uint32_t p : platno::pixelyIkony(n)) v.push_back(p);
    }
    return v;
  }();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// Climbs from the focused window towards the root and returns the focused window itself, not the
// child of `rodic` above it.
Window klavesniceUvnitr(Display* d, Window rodic) {
  Window f = None;
  int vratit = 0;
  XGetInputFocus(d, &f, &vratit);
  if (f == None || f == PointerRoot || f == rodic) return None;
  x11::ZachytChyb past(d);  // a window of another connection may go meanwhile
  for (Window w = f; w != None;) {
    Window koren = None, nad = None, *deti = nullptr;
    unsigned pocet = 0;
    if (!XQueryTree(d, w, &koren, &nad, &deti, &pocet)) return None;
    if (deti) XFree(deti);
    if (nad == rodic) return f;
    if (nad == koren) return None;
    w = nad;
  }
  // Reached when the focus is on the root, which has no parent.
  return None;
}

}  // namespace okno
