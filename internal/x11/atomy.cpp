/*
 * Interns atoms, reads 32-bit window properties, and on top of these talks to the window manager
 * about titles, work area, iconic state and closing. The readers go through vlastnost32, which
 * turns every failure into an empty vector, so their callers see "nothing" or false. Nothing here
 * flushes: changed properties and sent events stay in Xlib's output buffer until the caller's next
 * flush or round trip.
 */
#include "x11/atomy.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <vector>

namespace x11 {

void atomy(Display* d, std::initializer_list<std::pair<const char*, Atom*>> jmena) {
  std::vector<char*> n;
  for (const auto& [jmeno, kam] : jmena) n.push_back(const_cast<char*>(jmeno));
  std::vector<Atom> a(n.size(), None);
  XInternAtoms(d, n.data(), static_cast<int>(n.size()), False, a.data());
  std::size_t i = 0;
  // XInternAtoms fills its array in the order of the names, so a second pass over the same list
  // pairs each atom with its destination.
  for (const auto& [jmeno, kam] : jmena) *kam = a[i++];
}

std::vector<unsigned long> vlastnost32(Display* d, Window okno, Atom vlastnost, Atom typ, long kolik) {
  Atom jaky = None;
  int format = 0;
  unsigned long n = 0, zbyva = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> v;
  // A name looked up with only_if_exists gives None when nobody has interned it; asking the server
  // for that property would raise BadAtom.
  if (vlastnost != None &&
      XGetWindowProperty(d, okno, vlastnost, 0, kolik, False, typ, &jaky, &format, &n, &zbyva, &data) == Success &&
      data && jaky == typ && format == 32) {
    // Xlib widens format 32 items to longs, 8 bytes each on 64-bit Linux, so stepping by 4 bytes
    // would split them.
    const auto* a = reinterpret_cast<const unsigned long*>(data);
    v.assign(a, a + n);
  }
  // Outside the check above, because a reply with another type or format can still bring a buffer.
  if (data) XFree(data);
  return v;
}

std::optional<Obdelnik> pracovniPlocha(Display* d, Window koren) {
  const auto w = vlastnost32(d, koren, XInternAtom(d, "_NET_WORKAREA", True), XA_CARDINAL, 4);
  if (w.size() < 4) return std::nullopt;
  auto cislo = [](unsigned long x) { return static_cast<int>(static_cast<long>(x)); };
  return Obdelnik{cislo(w[0]), cislo(w[1]), cislo(w[2]), cislo(w[3])};
}

void nastavNazev(Display* d, Window okno, std::string_view nazev) {
  Atom jmeno = None, utf8 = None;
  atomy(d, {{"_NET_WM_NAME", &jmeno}, {"UTF8_STRING", &utf8}});
  const auto* data = reinterpret_cast<const unsigned char*>(nazev.data());
  XChangeProperty(d, okno, jmeno, utf8, 8, PropModeReplace, data, static_cast<int>(nazev.size()));
  XChangeProperty(d, okno, XA_WM_NAME, utf8, 8, PropModeReplace, data, static_cast<int>(nazev.size()));
}

bool zmenseno(Display* d, Window okno) {
  const Atom wmStav = XInternAtom(d, "WM_STATE", True);
  // WM_STATE is both the property's name and its type. If the atom does not exist yet, the result
  // is empty and the window counts as not iconic.
  const auto stav = vlastnost32(d, okno, wmStav, wmStav, 1);
  return !stav.empty() && stav[0] == IconicState;
}

void prijimejZavreni(Display* d, Window okno) {
  Atom smazat = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, okno, &smazat, 1);
}

bool jeZadostOZavreni(Display* d, const XEvent& e) {
  // The xclient member of the union holds meaningful data only for a ClientMessage.
  if (e.type != ClientMessage) return false;
  Atom protokoly = None, smazat = None;
  atomy(d, {{"WM_PROTOCOLS", &protokoly}, {"WM_DELETE_WINDOW", &smazat}});
  return e.xclient.message_type == protokoly && static_cast<Atom>(e.xclient.data.l[0]) == smazat;
}

void pozadejZavreni(Display* d, Window okno) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = okno;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers to the client that created the window, whatever
  // events it selected.
  XSendEvent(d, okno, False, NoEventMask, &e);
}

void posliSpravci(Display* d, Window okno, Atom typ, std::initializer_list<long> data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = okno;
  e.xclient.message_type = typ;
  e.xclient.format = 32;
  int i = 0;
  // Values past the fifth are dropped, since data.l has five slots; slots not given stay zero from
  // the initialisation.
  for (long h : data)
    if (i < 5) e.xclient.data.l[i++] = h;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

Window oknoUdalosti(const XEvent& e) {
  switch (e.type) {
    case ConfigureNotify: return e.xconfigure.window;
    case MapNotify: return e.xmap.window;
    case UnmapNotify: return e.xunmap.window;
    case DestroyNotify: return e.xdestroywindow.window;
    case ReparentNotify: return e.xreparent.window;
    case GravityNotify: return e.xgravity.window;
    case CirculateNotify: return e.xcirculate.window;
    case CreateNotify: return e.xcreatewindow.window;
    default: return e.xany.window;
  }
}

}  // namespace x11
