// The display window on X11: one connection per window thread, a loop over the connection and
// an eventfd for actions posted by other threads, and the capture of keys, buttons, moves and
// wheel steps for the logic.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "x11/atomy.hpp"
#include "zaklad/log.hpp"
#include "zaklad/utf8.hpp"
#include "x11/klavesy.hpp"
#include "x11/spojeni.hpp"
#include "zobrazovac/zobrazovac_linux.hpp"

namespace zobrazovac {

using x11::scanZEvdev, x11::virtualniKlavesa, x11::VkVlevo, x11::VkVpravo;

namespace {

struct Zkratka {
  int ctrl, shift, alt;
  std::uint32_t klavesa;
  int rezim;
};

// Written by the application's tasks, read by every window: one lock keeps entries whole.
std::mutex zamekZkratek;
Zkratka zkratky[3] = {
    {1, 0, 0, 0x57, 0},  // close the session: Ctrl+W
    {1, 1, 0, 0, 2},     // neighbour monitor: Ctrl+Shift+Left / Right
    {0, 0, 0, 0x7A, 0},  // full screen: F11
};

constexpr std::uint32_t ModShift = 1, ModCtrl = 2, ModAlt = 4, ModWin = 8;
constexpr const char* vychoziTitulek = "Vzdálená plocha";

// The longest prefix of valid UTF-8 that takes at most `jednotek` UTF-16 units.
std::string orizniNaUtf16(std::string_view s, std::size_t jednotek) {
  std::size_t i = 0, pouzito = 0;
  while (i < s.size()) {
    std::size_t dalsi = i;
    const std::int32_t znak = zaklad::dalsiZnak(s, dalsi);
    const std::size_t n = znak > 0xFFFF ? 2 : 1;
    if (znak < 0 || pouzito + n > jednotek) break;
    pouzito += n;
    i = dalsi;
  }
  return std::string(s.substr(0, i));
}

}  // namespace

std::unique_ptr<x11::Spojeni> otevriSpojeni(const std::string& jmeno) {
  return x11::Spojeni::otevri(jmeno, [](const x11::ChybaX& e) {
    zaklad::loguj("okno: chyba X {} u požadavku {}.{}", e.kod, e.pozadavek, e.vedlejsi);
  });
}

namespace {

void nastavTitulek(Zobrazovac* z, const std::string& titulek) { x11::nastavNazev(z->displej, z->okno.load(), titulek); }

// Runs an action on the window thread; nothing once the window is gone.
bool posli(Zobrazovac* z, std::function<void()> akce) {
  std::lock_guard l(z->frontaZamek);
  if (z->okno.load() == 0 || z->udalostFd < 0) return false;
  z->fronta.push_back(std::move(akce));
  const std::uint64_t jedna = 1;
  [[maybe_unused]] const ssize_t n = write(z->udalostFd, &jedna, sizeof jedna);
  return true;
}

void spustFrontu(Zobrazovac* z) {
  std::uint64_t pocet = 0;
  [[maybe_unused]] const ssize_t n = read(z->udalostFd, &pocet, sizeof pocet);
  for (;;) {
    std::function<void()> akce;
    {
      std::lock_guard l(z->frontaZamek);
      if (z->fronta.empty()) return;
      akce = std::move(z->fronta.front());
      z->fronta.pop_front();
    }
    akce();
  }
}

std::uint32_t modifikatoryZeStavu(unsigned stav) {
  std::uint32_t m = 0;
  if (stav & ShiftMask) m |= ModShift;
  if (stav & ControlMask) m |= ModCtrl;
  if (stav & Mod1Mask) m |= ModAlt;
  if (stav & Mod4Mask) m |= ModWin;
  return m;
}

std::uint32_t bitModifikatoru(KeySym k) {
  switch (k) {
    case XK_Shift_L:
    case XK_Shift_R: return ModShift;
    case XK_Control_L:
    case XK_Control_R: return ModCtrl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return ModAlt;
    case XK_Super_L:
    case XK_Super_R: return ModWin;
    default: return 0;
  }
}

// The modifier state as it is with this key's own change applied (the event's state is the one
// before it).
std::uint32_t modifikatoryKlavesy(Zobrazovac* z, const XKeyEvent& e, bool dolu) {
  std::uint32_t m = modifikatoryZeStavu(e.state);
  const std::uint32_t bit = bitModifikatoru(XkbKeycodeToKeysym(z->displej, static_cast<KeyCode>(e.keycode), 0, 0));
  if (!bit) return m;
  if (dolu) return m | bit;
  for (unsigned kc = 8; kc < z->drzeneKody.size(); ++kc) {
    if (kc != e.keycode && z->drzeneKody[kc] &&
        bitModifikatoru(XkbKeycodeToKeysym(z->displej, static_cast<KeyCode>(kc), 0, 0)) == bit) {
      return m;  // the other key of the pair is still down
    }
  }
  return m & ~bit;
}

bool shoduje(const Zkratka& k, std::uint32_t vk, std::uint32_t mody) {
  if (vk == 0) return false;
  if (k.ctrl != ((mody & ModCtrl) ? 1 : 0) || k.shift != ((mody & ModShift) ? 1 : 0) ||
      k.alt != ((mody & ModAlt) ? 1 : 0)) {
    return false;
  }
  return k.rezim == 2 ? (vk == VkVlevo || vk == VkVpravo) : vk == k.klavesa;
}

// Acts on a window shortcut; false when the key is none.
bool zkratka(Zobrazovac* z, std::uint32_t vk, std::uint32_t mody) {
  Zkratka k[3];
  {
    std::lock_guard l(zamekZkratek);
    std::copy(std::begin(zkratky), std::end(zkratky), k);
  }
  if (shoduje(k[2], vk, mody)) {
    chceCelouObrazovkuZOkna(z->id);
  } else if (shoduje(k[0], vk, mody)) {
    chceZavritRelaciZOkna(z->id);
  } else if (shoduje(k[1], vk, mody)) {
    chceSousedniMonitorZOkna(z->id, vk == VkVpravo ? 1 : -1);
  } else {
    return false;
  }
  return true;
}

void klavesa(Zobrazovac* z, const XKeyEvent& e, bool dolu) {
  if (e.keycode < 8 || e.keycode >= z->drzeneKody.size()) return;
  const std::uint32_t mody = modifikatoryKlavesy(z, e, dolu);
  z->drzeneKody[e.keycode] = dolu;
  const std::uint32_t scan = scanZEvdev(e.keycode - 8);
  if (scan == 0) return;  // no scan code, so no key of the remote keyboard either
  const std::size_t index = (scan & 0xFF) + ((scan & 0xE000) ? 256 : 0);
  if (dolu) {
    if (!z->vzdalenaKlavesnice.load()) {
      const KeySym ks = XkbKeycodeToKeysym(z->displej, static_cast<KeyCode>(e.keycode),
                                           static_cast<int>(XkbGroupForCoreState(e.state)), 0);
      if (zkratka(z, virtualniKlavesa(scan, ks), mody)) return;
    }
    // Auto-repeat arrives as further presses and is sent as such.
    z->klavesy[index] = scan;
    prijmiVstup(z->id, 4, 0, 0, scan, 1, mody, 0, 0);
    return;
  }
  // A release goes out exactly when its press did: a key that acted as a shortcut (or was
  // pressed before the window had the focus) is not released on the remote machine, and a key
  // that went out is released even when a modifier pressed since would make it a shortcut.
  const std::uint32_t kod = z->klavesy[index];
  if (kod == 0) return;
  z->klavesy[index] = 0;
  prijmiVstup(z->id, 4, 0, 0, kod, 0, mody, 0, 0);
}

void uvolniKlavesy(Zobrazovac* z) {
  for (std::uint32_t& kod : z->klavesy) {
    if (kod == 0) continue;
    const std::uint32_t k = kod;
    kod = 0;
    prijmiVstup(z->id, 4, 0, 0, k, 0, 0, 0, 0);
  }
  z->drzeneKody.fill(false);
}

// The position as 0..65535 fractions of the picture, clamped onto its nearest edge.
void podil(Zobrazovac* z, int x, int y, int& fx, int& fy) {
  Obdelnik o;
  {
    std::lock_guard l(z->zamek);
    o = obdelnikObrazu(z);
  }
  fx = fy = 0;
  if (!podilVPlose(x, y, o.x, o.y, o.sirka, o.vyska, 1, &fx, &fy)) fx = fy = 0;
}

void ukazatel(Zobrazovac* z, int druh, std::uint32_t tlacitko, int stisk, int x, int y, std::uint32_t mody) {
  int fx = 0, fy = 0;
  podil(z, x, y, fx, fy);
  prijmiVstup(z->id, druh, fx, fy, tlacitko, stisk, mody, 0, 0);
}

std::uint64_t zabal(int x, int y) {
  return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 16) | static_cast<std::uint16_t>(y);
}
int rozbalX(std::uint64_t p) { return static_cast<std::int16_t>((p >> 16) & 0xFFFF); }
int rozbalY(std::uint64_t p) { return static_cast<std::int16_t>(p & 0xFFFF); }

void uvolniTlacitka(Zobrazovac* z, Time cas) {
  if (z->tlacitka == 0) return;
  for (std::uint32_t n = 0; n < 3; ++n) {
    if (z->tlacitka & (1u << n)) {
      const std::uint64_t p = z->polohyTlacitek[n];
      ukazatel(z, 2, n, 0, rozbalX(p), rozbalY(p), 0);
    }
  }
  z->tlacitka = 0;
  XUngrabPointer(z->displej, cas);
}

void tlacitko(Zobrazovac* z, const XButtonEvent& e, bool dolu) {
  // X numbers left 1, middle 2, right 3; the wire numbers left 0, right 1, middle 2.
  static constexpr std::uint32_t cislo[4] = {0, 0, 2, 1};
  const std::uint32_t n = cislo[e.button];
  const std::uint32_t mody = modifikatoryZeStavu(e.state);
  if (dolu) {
    XSetInputFocus(z->displej, z->okno.load(), RevertToParent, e.time);
    if (z->tlacitka == 0) {
      // Moves and the release keep coming here while the pointer is outside the window.
      XGrabPointer(z->displej, z->okno.load(), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, None, None, e.time);
    }
    z->tlacitka |= 1u << n;
    z->polohyTlacitek[n] = zabal(e.x, e.y);
    ukazatel(z, 2, n, 1, e.x, e.y, mody);
    return;
  }
  z->tlacitka &= ~(1u << n);
  if (z->tlacitka == 0) XUngrabPointer(z->displej, e.time);
  ukazatel(z, 2, n, 0, e.x, e.y, mody);
}

void kolecko(Zobrazovac* z, const XButtonEvent& e) {
  // Buttons 4/5 are the wheel away from / towards the user, 6/7 the tilt left / right; a tilt to
  // the right is a negative horizontal step on the wire.
  double svisle = 0, vodorovne = 0;
  switch (e.button) {
    case 4: svisle = 1; break;
    case 5: svisle = -1; break;
    case 6: vodorovne = 1; break;
    case 7: vodorovne = -1; break;
    default: return;
  }
  int fx = 0, fy = 0;
  podil(z, e.x, e.y, fx, fy);
  prijmiKolecko(z->id, fx, fy, modifikatoryZeStavu(e.state), svisle, vodorovne, 0);
}

// The size the server gave the window, taken at once (its notification follows later), so that
// whatever comes next already works with it.
void prevezmiVelikost(Zobrazovac* z) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(z->displej, z->okno.load(), &a)) zmenVelikost(z, a.width, a.height);
}

void zpracuj(Zobrazovac* z, XEvent& e) {
  const ::Window okno = z->okno.load();
  switch (e.type) {
    case DestroyNotify:
      if (e.xdestroywindow.window == okno) z->konec = true;
      break;
    case ClientMessage:
      if (x11::jeZadostOZavreni(z->displej, e)) XDestroyWindow(z->displej, okno);
      break;
    case ConfigureNotify:
      if (e.xconfigure.window == okno) zmenVelikost(z, e.xconfigure.width, e.xconfigure.height);
      break;
    case Expose:
      if (e.xexpose.count == 0) prekresli(z);
      break;
    case FocusOut:
      if (e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer) {
        uvolniKlavesy(z);
        uvolniTlacitka(z, CurrentTime);
      }
      break;
    case LeaveNotify:
      // Our grab was taken away while a button is held (the capture changed).
      if (e.xcrossing.mode == NotifyUngrab) uvolniTlacitka(z, CurrentTime);
      break;
    case KeyPress: klavesa(z, e.xkey, true); break;
    case KeyRelease: klavesa(z, e.xkey, false); break;
    case MotionNotify: ukazatel(z, 1, 0, 0, e.xmotion.x, e.xmotion.y, modifikatoryZeStavu(e.xmotion.state)); break;
    case ButtonPress:
      if (e.xbutton.button >= 1 && e.xbutton.button <= 3) tlacitko(z, e.xbutton, true);
      else kolecko(z, e.xbutton);
      break;
    case ButtonRelease:
      if (e.xbutton.button >= 1 && e.xbutton.button <= 3) tlacitko(z, e.xbutton, false);
      break;
    default: break;
  }
}

}  // namespace

void zobrazovacDoOkna(Zobrazovac* z, OknoId rodic, int x, int y, int sirka, int vyska) {
  if (!z) return;
  z->rodic = static_cast<::Window>(rodic);
  z->x = x;
  z->y = y;
  if (sirka > 0 && vyska > 0) {
    std::lock_guard l(z->zamek);
    z->klientSirka = sirka;
    z->klientVyska = vyska;
  }
}

int pripravOkno(Zobrazovac* z, const char* titulek, int sirka, int vyska) {
  if (!z) return 1;
  auto selhani = [&](std::string_view popis, unsigned long kod) {
    zapisChybu(z, popis, kod);
    ohlasNevzniklo(z);
    return 1;
  };
  {
    std::lock_guard l(z->zamek);
    if (!(z->rodic && z->klientSirka > 0 && z->klientVyska > 0)) {
      z->klientSirka = sirka < 1 ? 1280 : sirka;
      z->klientVyska = vyska < 1 ? 800 : vyska;
    }
  }
  z->xOkna = otevriSpojeni({});
  if (!z->xOkna) return selhani("nepodařilo se připojit k X serveru", 0);
  z->displej = z->xOkna->d();
  if (z->udalostFd < 0) z->udalostFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (z->udalostFd < 0) {
    const int e = errno;
    z->xOkna.reset();
    z->displej = nullptr;
    return selhani("okno nemá kanál pro zprávy", static_cast<unsigned long>(e));
  }

  std::string nazev = titulek ? std::string(titulek) : std::string();
  if (nazev.empty() || !zaklad::platneUtf8(nazev)) nazev = vychoziTitulek;
  nazev = orizniNaUtf16(nazev, 256);

  Display* d = z->displej;
  const int obrazovka = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.background_pixel = BlackPixel(d, obrazovka);
  a.border_pixel = 0;
  a.colormap = DefaultColormap(d, obrazovka);
  a.cursor = XCreateFontCursor(d, XC_left_ptr);  // the plain arrow (freed with the connection)
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                 FocusChangeMask | StructureNotifyMask | ExposureMask | LeaveWindowMask;
  int cw = 0, ch = 0;
  {
    std::lock_guard l(z->zamek);
    cw = z->klientSirka;
    ch = z->klientVyska;
  }
  ::Window okno = 0;
  int kod = 0;
  {
    x11::ZachytChyb past(d);
    // Our own visual rather than the parent's, so that the pixels we convert to always fit.
    okno = XCreateWindow(d, z->rodic ? z->rodic : RootWindow(d, obrazovka), z->rodic ? z->x : 0, z->rodic ? z->y : 0,
                         static_cast<unsigned>(cw), static_cast<unsigned>(ch), 0, DefaultDepth(d, obrazovka),
                         InputOutput, DefaultVisual(d, obrazovka),
                         CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWCursor, &a);
    kod = past.kod();
  }
  if (kod != 0 || okno == 0) {
    const std::string text = fmt::format("XCreateWindow selhalo ({})", kod);
    const std::string_view s = zaklad::orizniNaHraniciZnaku(text, sizeof z->chyba - 1);
    std::memcpy(z->chyba, s.data(), s.size());
    z->chyba[s.size()] = 0;
    ohlasNevzniklo(z);
    z->xOkna.reset();
    z->displej = nullptr;
    return 1;
  }
  {
    std::lock_guard l(z->frontaZamek);
    z->okno = okno;
  }
  x11::prijimejZavreni(d, okno);
  XClassHint trida{const_cast<char*>("vorlanex"), const_cast<char*>("MorvakZobrazovac")};
  XSetClassHint(d, okno, &trida);
  nastavTitulek(z, nazev);
  // Held keys repeat as presses without releases in between.
  XkbSetDetectableAutoRepeat(d, True, nullptr);
  XMapWindow(d, okno);
  XSync(d, False);
  diagnostikaOkna(z, "po vzniku");
  return postavGrafiku(z);
}

void bezOknem(Zobrazovac* z) {
  if (!z || !z->displej) return;  // no window was made: nothing to wait for
  Display* d = z->displej;
  pollfd fd[2] = {{ConnectionNumber(d), POLLIN, 0}, {z->udalostFd, POLLIN, 0}};
  while (!z->konec) {
    spustFrontu(z);
    while (!z->konec && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      zpracuj(z, e);
    }
    if (z->konec || z->xOkna->mrtve()) break;
    if (!x11::lzeUsnout(d)) continue;
    if (poll(fd, 2, -1) < 0 && errno != EINTR) break;
  }
  strhni(z);
  {
    std::lock_guard l(z->frontaZamek);
    z->okno = 0;
    z->fronta.clear();
  }
  z->xOkna.reset();
  z->displej = nullptr;
  z->konec = false;
  z->klavesy.fill(0);
  z->drzeneKody.fill(false);
  z->tlacitka = 0;
}

void zobrazovacPosad(Zobrazovac* z, int x, int y, int sirka, int vyska) {
  if (!z) return;
  const bool poslano = posli(z, [z, x, y, sirka, vyska] {
    if (z->rodic) {
      XMoveResizeWindow(z->displej, z->okno.load(), x, y, static_cast<unsigned>(std::max(sirka, 1)),
                        static_cast<unsigned>(std::max(vyska, 1)));
      XSync(z->displej, False);
      prevezmiVelikost(z);
    }
    diagnostikaOkna(z, "po posazení");
  });
  if (!poslano) diagnostikaOkna(z, "po posazení");
}

void zobrazovacPresad(Zobrazovac* z, OknoId rodic, int x, int y, int sirka, int vyska) {
  if (!z) return;
  const bool poslano = posli(z, [z, rodic, x, y, sirka, vyska] {
    if (rodic != 0) {
      Display* d = z->displej;
      const ::Window okno = z->okno.load();
      z->rodic = static_cast<::Window>(rodic);
      XReparentWindow(d, okno, z->rodic, x, y);
      XMoveResizeWindow(d, okno, x, y, static_cast<unsigned>(std::max(sirka, 1)),
                        static_cast<unsigned>(std::max(vyska, 1)));
      XRaiseWindow(d, okno);
      XMapWindow(d, okno);
      XSync(d, False);
      prevezmiVelikost(z);
    }
    diagnostikaOkna(z, "po přesazení");
  });
  if (!poslano) diagnostikaOkna(z, "po přesazení");
}

void zobrazovacViditelny(Zobrazovac* z, int viditelny) {
  if (!z) return;
  const char* stitek = viditelny ? "po ukázání" : "po schování";
  const bool poslano = posli(z, [z, viditelny, stitek] {
    if (z->rodic) {
      if (viditelny) XMapWindow(z->displej, z->okno.load());
      else XUnmapWindow(z->displej, z->okno.load());
      XSync(z->displej, False);
    }
    diagnostikaOkna(z, stitek);
  });
  if (!poslano) diagnostikaOkna(z, stitek);
}

void zobrazovacUkazatel(Zobrazovac* z, const char* text) {
  if (!z || !text) return;
  const std::string t = orizniNaUtf16(text, 256);
  const std::string titulek = orizniNaUtf16(fmt::format("Vzdálená plocha — {}", t), 320);
  posli(z, [z, titulek] { nastavTitulek(z, titulek); });
}

void zobrazovacZavri(Zobrazovac* z) {
  if (!z) return;
  posli(z, [z] {
    // In a tab it is a child of the application's window, which a quit destroys first and takes it
    // along: its DestroyNotify may still be on the way.
    const x11::ZachytChyb uzZniceno(z->displej);
    XDestroyWindow(z->displej, z->okno.load());
  });
}

void zobrazovacKlavesniceVzdalena(Zobrazovac* z, int vzdalena) {
  if (z) z->vzdalenaKlavesnice = vzdalena ? 1 : 0;
}

int zobrazovacJeKlavesniceVzdalena(Zobrazovac* z) { return z ? z->vzdalenaKlavesnice.load() : 0; }

void zobrazovacZkratkaOkna(int polozka, int ctrl, int shift, int alt, std::uint32_t klavesa, int rezim) {
  if (polozka < 0 || polozka > 2) return;
  std::lock_guard l(zamekZkratek);
  zkratky[polozka] = {ctrl ? 1 : 0, shift ? 1 : 0, alt ? 1 : 0, klavesa, rezim};
}

OknoId zobrazovacOkno(Zobrazovac* z) { return z ? static_cast<OknoId>(z->okno.load()) : 0; }

void diagnostikaOkna(Zobrazovac* z, const char* stitek) {
  const ::Window okno = z->okno.load();
  Display* d = z->displej;
  XWindowAttributes a{};
  if (okno == 0 || !d || z->xOkna->mrtve()) {
    loguj(z, "okno relace ({}): žádné", stitek);
    return;
  }
  x11::ZachytChyb past(d);
  if (!XGetWindowAttributes(d, okno, &a)) {
    loguj(z, "okno relace ({}): žádné", stitek);
    return;
  }
  int sx = 0, sy = 0;
  ::Window dite = 0;
  XTranslateCoordinates(d, okno, a.root, 0, 0, &sx, &sy, &dite);
  ::Window koren = 0, rodic = 0, *deti = nullptr;
  unsigned pocet = 0;
  if (XQueryTree(d, okno, &koren, &rodic, &deti, &pocet) && deti) XFree(deti);
  ::Window nad = 0;
  if (rodic) {
    ::Window k = 0, r = 0, *sourozenci = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, rodic, &k, &r, &sourozenci, &n) && sourozenci) {
      // Children come bottom to top: the one after ours is just above it.
      for (unsigned i = 0; i + 1 < n; ++i) {
        if (sourozenci[i] == okno) nad = sourozenci[i + 1];
      }
      XFree(sourozenci);
    }
  }
  int retezW = 0, retezH = 0;
  {
    std::lock_guard l(z->zamek);
    retezW = z->klientSirka;
    retezH = z->klientVyska;
  }
  const bool zmenseno = x11::zmenseno(d, okno);
  const int vRodiciX = z->rodic ? a.x : sx, vRodiciY = z->rodic ? a.y : sy;
  loguj(z, "okno relace ({}): na obrazovce [{},{} {}x{}], v rodiči [{},{}], klient {}x{}, řetěz {}x{}", stitek, sx, sy,
        a.width + 2 * a.border_width, a.height + 2 * a.border_width, vRodiciX, vRodiciY, a.width, a.height, retezW,
        retezH);
  loguj(z, "okno relace ({}): viditelné {}, zmenšené {}, styl 0x{:08X}, rodič {:016X}, nad ním {:016X}", stitek,
        a.map_state == IsViewable ? 1 : 0, zmenseno ? 1 : 0, static_cast<unsigned long>(a.your_event_mask),
        z->rodic ? static_cast<unsigned long>(rodic) : 0UL, static_cast<unsigned long>(nad));
  if (z->rodic) {
    XWindowAttributes r{};
    if (XGetWindowAttributes(d, z->rodic, &r)) {
      loguj(z, "okno relace ({}): rodič má klienta {}x{}", stitek, r.width, r.height);
    }
  }
}

}  // namespace zobrazovac
