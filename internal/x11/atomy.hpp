// Atoms and the few window-manager conventions (ICCCM, EWMH) that our windows follow.
#pragma once

#include <X11/Xlib.h>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace x11 {

// Interns every name into its atom in one round trip (Xlib answers the ones it knows itself).
void atomy(Display* d, std::initializer_list<std::pair<const char*, Atom*>> jmena);

// The first `kolik` items of a 32-bit property of type `typ` (as Xlib gives them: longs). Empty
// when the property is missing or has another type or format.
std::vector<unsigned long> vlastnost32(Display* d, Window okno, Atom vlastnost, Atom typ, long kolik);

// ---- the window manager ----

struct Obdelnik {
  int x = 0, y = 0, sirka = 0, vyska = 0;
};

// The work area the desktop publishes for its first desktop (_NET_WORKAREA): the screen without
// its panels and docks. Nothing when there is none.
std::optional<Obdelnik> pracovniPlocha(Display* d, Window koren);

// The window's title in UTF-8, as _NET_WM_NAME and WM_NAME.
void nastavNazev(Display* d, Window okno, std::string_view nazev);

// Whether the window manager shows the window as an icon (WM_STATE).
bool zmenseno(Display* d, Window okno);

// The window an event is about. Structure events of a child reach a parent that selected
// SubstructureNotify (our windows do, to keep popups above the video) with the parent in `event`,
// which is where XAnyEvent's window points; the child they describe is in `window`.
Window oknoUdalosti(const XEvent& e);

// Asks the window manager to send the close request (WM_DELETE_WINDOW) instead of killing us.
void prijimejZavreni(Display* d, Window okno);
// Whether the event is the close request.
bool jeZadostOZavreni(Display* d, const XEvent& e);
// Sends `okno` the close request, as the window manager's close button does.
void pozadejZavreni(Display* d, Window okno);

// Asks the window manager for something about `okno` (an EWMH client message to the root window:
// _NET_WM_STATE, _NET_ACTIVE_WINDOW, _NET_WM_MOVERESIZE) with up to five data values.
void posliSpravci(Display* d, Window okno, Atom typ, std::initializer_list<long> data);

}  // namespace x11
