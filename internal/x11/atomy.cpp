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
  for (const auto& [jmeno, kam] : jmena) *kam = a[i++];
}

std::optional<Obdelnik> pracovniPlocha(Display* d, Window koren) {
  const Atom wa = XInternAtom(d, "_NET_WORKAREA", True);
  if (wa == None) return std::nullopt;
  Atom typ = None;
  int format = 0;
  unsigned long n = 0, zbyva = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, koren, wa, 0, 4, False, XA_CARDINAL, &typ, &format, &n, &zbyva, &data) != Success) {
    return std::nullopt;
  }
  std::optional<Obdelnik> o;
  if (data && format == 32 && n >= 4) {
    const long* w = reinterpret_cast<const long*>(data);
    o = Obdelnik{static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3])};
  }
  if (data) XFree(data);
  return o;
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
  if (wmStav == None) return false;
  Atom typ = None;
  int format = 0;
  unsigned long n = 0, zbyva = 0;
  unsigned char* stav = nullptr;
  bool ano = false;
  if (XGetWindowProperty(d, okno, wmStav, 0, 1, False, wmStav, &typ, &format, &n, &zbyva, &stav) == Success && stav) {
    ano = n >= 1 && format == 32 && *reinterpret_cast<long*>(stav) == IconicState;
    XFree(stav);
  }
  return ano;
}

void prijimejZavreni(Display* d, Window okno) {
  Atom smazat = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, okno, &smazat, 1);
}

bool jeZadostOZavreni(Display* d, const XEvent& e) {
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
  XSendEvent(d, okno, False, NoEventMask, &e);
}

void posliSpravci(Display* d, Window okno, Atom typ, std::initializer_list<long> data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = okno;
  e.xclient.message_type = typ;
  e.xclient.format = 32;
  int i = 0;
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
