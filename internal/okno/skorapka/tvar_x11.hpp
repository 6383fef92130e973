// What the shell's small child windows (popup menus, the metrics pill) share: a rounded shape,
// a picture painted through the canvas into the window's background (the server redraws it on
// exposure by itself), and staying above a sibling that another connection keeps raising (the
// remote screen's video window). And the program's icon its top-level windows carry.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "platno/platno.hpp"

namespace okno {

// Rows of a w × h rounded rectangle whose corners are quarter ellipses of `prumer` × `prumer`
// pixels (as a round-rectangle region of (w + 1) × (h + 1) covers them), as X rectangles.
std::vector<XRectangle> zaoblenyObdelnik(int sirka, int vyska, int prumer);
// Sets the window's bounding shape to that.
void zaobli(Display* d, Window w, int sirka, int vyska, int prumer);

// Paints w × h pixels with `kresli` into a new background pixmap of the window and shows it.
void namalujPozadi(Display* d, Window w, int sirka, int vyska,
                   const std::function<void(platno::Platno&, int sirka, int vyska)>& kresli);

// The program's icon (platno/ikona.hpp) on a top-level window as _NET_WM_ICON, in the sizes docks,
// task switchers and captions pick from.
void nastavIkonu(Display* d, Window w);

// Adds SubstructureNotify to what this connection selects on `rodic`, keeping the rest.
void sledujPotomky(Display* d, Window rodic);
// Our windows kept on top of their siblings (window thread only). A sibling that is not one of
// them and was mapped, raised or restacked makes them raise themselves again; among themselves
// they never do, so two of them cannot keep raising each other.
void drzNahore(Window w);
void pustNahore(Window w);
// Whether `w` is one of those windows (a child of ours; any other child is another connection's).
bool drzenoNahore(Window w);
// Whether an event on `rodic` (a parent of windows kept on top) asks for raising them again.
bool sourozenecNahoru(const XEvent& e, Window rodic);
// The window inside `rodic` (a descendant, not `rodic` itself) that has the keyboard: the
// session's picture there, usually; None when the keyboard is elsewhere.
Window klavesniceUvnitr(Display* d, Window rodic);

}  // namespace okno
