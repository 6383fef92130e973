/*
 * Puts an icon into the desktop's notification area and answers its clicks. pridej tries the
 * XEmbed tray first and falls back to a StatusNotifierItem, so at most one of ikona_ and sni_ is
 * set. Tray events enter through udalost, the item's clicks as callbacks that first pass through
 * naVlakne_. Both ways lead to otevrit_, ukoncit_ or the one popup menu, whose painting and hit
 * test share the same row constants.
 */
#include "okno/skorapka/lista.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fmt/format.h>

#include <string>

#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/posty.hpp"
#include "platno/platno.hpp"
#include "x11/atomy.hpp"

namespace okno {

namespace {

constexpr long PozadavekDoku = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr platno::Barva Modra{17, 94, 196}, Bila{255, 255, 255}, Tmava{12, 20, 32}, Seda{210, 214, 220};

}  // namespace

Lista::Lista(Display* d, std::function<void()> otevrit, std::function<void()> ukoncit,
             std::function<void(std::function<void()>)> naVlakne)
    : d_(d), otevrit_(std::move(otevrit)), ukoncit_(std::move(ukoncit)), naVlakne_(std::move(naVlakne)) {}

Lista::~Lista() { odeber(); }

// Calling it again while an icon exists changes nothing, so there is never a second one. The
// item's callbacks do no work themselves: each hands a function to naVlakne_, because the menu and
// its fields are used without a lock.
bool Lista::pridej() {
  if (je()) return true;
  if (pridejXEmbed()) return true;
  sni_ = PolozkaSni::zaregistruj(TipIkony,
                                 {.aktivuj = [this] { naVlakne_([this] { otevrit_(); }); },
                                  .nabidka = [this](int x, int y) { naVlakne_([this, x, y] { otevriNabidku(x, y); }); },
                                  .ukonci = [this] { naVlakne_([this] { ukoncit_(); }); }});
  if (sni_) zaloguj(fmt::format("okno: ikona v oznamovací oblasti jako {}", sni_->jmeno()));
  return sni_ != nullptr;
}

bool Lista::pridejXEmbed() {
  const Atom vyber = XInternAtom(d_, fmt::format("_NET_SYSTEM_TRAY_S{}", DefaultScreen(d_)).c_str(), False);
  const Window lista = XGetSelectionOwner(d_, vyber);
  if (lista == None) return false;
  Atom opcode = None, xembed = None;
  x11::atomy(d_, {{"_NET_SYSTEM_TRAY_OPCODE", &opcode}, {"_XEMBED_INFO", &xembed}});
  XSetWindowAttributes a{};
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  // 0x115EC4 is Modra (17, 94, 196) in hex, so on a usual TrueColor screen the icon is blue even
  // before its first Expose is painted.
  a.background_pixel = 0x115EC4;
  ikona_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, sirka_, vyska_, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWEventMask | CWBackPixel, &a);
  XClassHint trida{const_cast<char*>("vorlanex"), const_cast<char*>("VorlanexOkno")};
  XSetClassHint(d_, ikona_, &trida);
  // XEmbed has no tooltip of its own: trays show the icon window's name.
  x11::nastavNazev(d_, ikona_, TipIkony);
  // Xlib takes format 32 data as an array of long, even where long has 64 bits, so an int array
  // would be misread. The icon is not mapped here; the flag 1 asks the tray to do that.
  const long info[2] = {0, 1};  // XEmbed version 0, mapped
  XChangeProperty(d_, ikona_, xembed, xembed, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(info), 2);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = lista;
  e.xclient.message_type = opcode;
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = PozadavekDoku;
  e.xclient.data.l[2] = static_cast<long>(ikona_);
  XSendEvent(d_, lista, False, NoEventMask, &e);
  XFlush(d_);
  return true;
}

// May be called repeatedly and also runs from the destructor, so the Display must still be open
// then. The menu is closed before the early return because a menu opened by the item exists
// without ikona_.
void Lista::odeber() {
  zavriNabidku();
  sni_.reset();
  if (ikona_ == None) return;
  XDestroyWindow(d_, ikona_);  // the tray lets a destroyed client go
  XFlush(d_);
  ikona_ = None;
}

void Lista::kresliIkonu() {
  kresliNa(d_, ikona_, sirka_, vyska_, [&](platno::Platno& p) {
    p.vypln({0, 0, sirka_, vyska_}, Modra);
    p.text("V", {0, 0, sirka_, vyska_}, {.vyska = vyska_ * 2 / 3, .vaha = 700}, Bila, platno::Zarovnani::NaStred);
  });
}

void Lista::kresliNabidku() {
  const int vyska = 2 * VyskaRadku + Oddelovac;
  kresliNa(d_, nabidka_, SirkaNabidky, vyska, [&](platno::Platno& p) {
    p.vypln({0, 0, SirkaNabidky, vyska}, Bila);
    p.ramecek({0, 0, SirkaNabidky, vyska}, Seda);
    p.text("Otevřít Vorlanex", {10, 0, SirkaNabidky - 10, VyskaRadku}, {}, Tmava, platno::Zarovnani::Vlevo);
    p.vypln({6, VyskaRadku + Oddelovac / 2, SirkaNabidky - 6, VyskaRadku + Oddelovac / 2 + 1}, Seda);
    p.text("Ukončit", {10, VyskaRadku + Oddelovac, SirkaNabidky - 10, vyska}, {}, Tmava, platno::Zarovnani::Vlevo);
  });
}

// The menu is 57 pixels high (2 × 24 + 9). A click at (1900, 1070) on a 1920 × 1080 screen would
// reach to 2080 and 1127, so the corner moves to (1720, 1013). An open menu is closed first,
// otherwise its window id would be overwritten and lost.
void Lista::otevriNabidku(int x, int y) {
  zavriNabidku();
  const int vyska = 2 * VyskaRadku + Oddelovac;
  const int s = DefaultScreen(d_);
  // Above the click when it would not fit below (the tray is usually at the bottom).
  if (y + vyska > DisplayHeight(d_, s)) y -= vyska;
  if (x + SirkaNabidky > DisplayWidth(d_, s)) x -= SirkaNabidky;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask;
  a.background_pixel = WhitePixel(d_, s);
  nabidka_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, SirkaNabidky, vyska, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
  XMapRaised(d_, nabidka_);
  // A click anywhere else closes it.
  XGrabPointer(d_, nabidka_, True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None, None,
               CurrentTime);
  XFlush(d_);
}

void Lista::zavriNabidku() {
  if (nabidka_ == None) return;
  XUngrabPointer(d_, CurrentTime);
  XDestroyWindow(d_, nabidka_);
  XFlush(d_);
  nabidka_ = None;
}

bool Lista::udalost(const XEvent& e) {
  const Window w = x11::oknoUdalosti(e);
  // ikona_ and nabidka_ are None while absent, so an event without a window must be turned away
  // before the comparison could match it.
  if (w == None || (w != ikona_ && w != nabidka_)) return false;
  if (w == ikona_) {
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) kresliIkonu();
        break;
      case ConfigureNotify:
        sirka_ = e.xconfigure.width;
        vyska_ = e.xconfigure.height;
        break;
      case ButtonRelease:
        if (e.xbutton.button == Button1) {
          otevrit_();
        } else if (e.xbutton.button == Button3) {
          otevriNabidku(e.xbutton.x_root, e.xbutton.y_root);
        }
        break;
      default: break;
    }
    return true;
  }
  switch (e.type) {
    case Expose:
      if (e.xexpose.count == 0) kresliNabidku();
      break;
    case KeyPress: zavriNabidku(); break;
    case ButtonRelease: {
      const int x = e.xbutton.x, y = e.xbutton.y;
      // The grab also reports releases outside the menu, with coordinates relative to it, hence
      // negative or too large ones. Inside, y 0 to 23 opens and 33 to 56 quits; 24 to 32 is the
      // separator, where the menu stays open.
      if (x < 0 || x >= SirkaNabidky || y < 0 || y >= 2 * VyskaRadku + Oddelovac) {
        zavriNabidku();  // outside
      } else if (y < VyskaRadku) {
        zavriNabidku();
        otevrit_();
      } else if (y >= VyskaRadku + Oddelovac) {
        // Closed before the callback, so the pointer grab is not held while it runs.
        zavriNabidku();
        ukoncit_();
      }
      break;
    }
    default: break;
  }
  return true;
}

}  // namespace okno
