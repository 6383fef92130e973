/*
 * Shows yes/no questions one at a time in a small X11 window centred over the owner. zeptej queues
 * a question, and the front of the queue is the one on screen until odpovez delivers its answer,
 * destroys the window and opens the next. Events reach it through udalost, which turns keys,
 * clicks and the close request into an answer or a repaint. okno_ tells whether a box is open, and
 * the other methods rely on it.
 */
#include "okno/skorapka/anone.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string_view>
#include <vector>

#include "okno/skorapka/hlavni.hpp"
#include "x11/atomy.hpp"

namespace okno {

namespace {

constexpr platno::Barva Bila{255, 255, 255}, Tmava{12, 20, 32}, Seda{210, 214, 220}, Modra{17, 94, 196};
constexpr int VyskaRadku = 20;

// Splits at line feeds into views of t, so the text must outlive the result. An empty text yields
// one empty line, and a trailing line feed adds one more. Both the window's height and the
// painting use this split, so they agree: "a\nb" gives 110 + 2 × 20 = 150.
std::vector<std::string_view> radky(std::string_view t) {
  std::vector<std::string_view> v;
  for (;;) {
    const auto n = t.find('\n');
    v.push_back(t.substr(0, n));
    if (n == std::string_view::npos) return v;
    t.remove_prefix(n + 1);
  }
}

}  // namespace

OknoAnoNe::OknoAnoNe(Display* d, Window vlastnik) : d_(d), vlastnik_(vlastnik) {
  zavreni_ = XInternAtom(d_, "WM_DELETE_WINDOW", False);
}

OknoAnoNe::~OknoAnoNe() {
  // The display must still be open here.
  if (okno_ != None) XDestroyWindow(d_, okno_);
}

void OknoAnoNe::zeptej(zpravy::AnoNe otazka) {
  fronta_.push_back(std::move(otazka));
  // With a box already open the question just waits; odpovez will reach it.
  if (okno_ == None) otevriDalsi();
}

void OknoAnoNe::otevriDalsi() {
  if (fronta_.empty()) return;
  const zpravy::AnoNe& o = fronta_.front();
  vyska_ = 110 + static_cast<int>(radky(o.text).size()) * VyskaRadku;
  // Each box starts on "Ne", so Enter or space pressed without moving the choice refuses.
  naAno_ = false;
  // Centred over the main window.
  Window koren, dite;
  int x = 0, y = 0;
  unsigned sirka = 0, vyska = 0, okraj = 0, hloubka = 0;
  XGetGeometry(d_, vlastnik_, &koren, &x, &y, &sirka, &vyska, &okraj, &hloubka);
  // XGetGeometry gives a position relative to the parent, which may be a window manager's frame,
  // so x and y are replaced by root coordinates. An owner 750 high at y = 100 puts a box 150 high
  // at 100 + (750 - 150) / 2 = 400.
  XTranslateCoordinates(d_, vlastnik_, koren, 0, 0, &x, &y, &dite);
  x += (static_cast<int>(sirka) - Sirka) / 2;
  y += (static_cast<int>(vyska) - vyska_) / 2;
  XSetWindowAttributes a{};
  a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  a.background_pixel = WhitePixel(d_, DefaultScreen(d_));
  okno_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, Sirka, vyska_, 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWEventMask | CWBackPixel, &a);
  XClassHint trida{const_cast<char*>("vorlanex"), const_cast<char*>("VorlanexOkno")};
  XSetClassHint(d_, okno_, &trida);
  x11::nastavNazev(d_, okno_, o.nadpis);
  XSetTransientForHint(d_, okno_, vlastnik_);
  // With this protocol set, the title bar's close button sends a ClientMessage, which udalost
  // answers with no, and the window manager does not cut the connection.
  XSetWMProtocols(d_, okno_, &zavreni_, 1);
  Atom typ = None, dialog = None, stav = None, modalni = None;
  // Type and modal state are written before the window is mapped, because the window manager reads
  // them at that moment.
  x11::atomy(d_, {{"_NET_WM_WINDOW_TYPE", &typ},
                  {"_NET_WM_WINDOW_TYPE_DIALOG", &dialog},
                  {"_NET_WM_STATE", &stav},
                  {"_NET_WM_STATE_MODAL", &modalni}});
  XChangeProperty(d_, okno_, typ, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
  XChangeProperty(d_, okno_, stav, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&modalni), 1);
  XSizeHints* h = XAllocSizeHints();
  h->flags = PPosition | PMinSize | PMaxSize;
  h->x = x;
  h->y = y;
  // Equal minimum and maximum keep the box from being resized, since the layout is fixed.
  h->min_width = h->max_width = Sirka;
  h->min_height = h->max_height = vyska_;
  XSetWMNormalHints(d_, okno_, h);
  XFree(h);
  XMapRaised(d_, okno_);
  XFlush(d_);
}

void OknoAnoNe::odpovez(bool ano) {
  if (okno_ == None || fronta_.empty()) return;
  // The answer goes out while the question is still at the front and okno_ is set. A zeptej called
  // from within it therefore just queues, and otevriDalsi below picks that question up.
  if (fronta_.front().odpoved) fronta_.front().odpoved->odpovez(ano);
  fronta_.pop_front();
  XDestroyWindow(d_, okno_);
  // Cleared before otevriDalsi, so that with an empty queue the next zeptej opens a box again.
  okno_ = None;
  XFlush(d_);
  otevriDalsi();
}

void OknoAnoNe::kresli() {
  if (okno_ == None || fronta_.empty()) return;
  const zpravy::AnoNe& o = fronta_.front();
  kresliNa(d_, okno_, Sirka, vyska_, [&](platno::Platno& p) {
    p.vypln({0, 0, Sirka, vyska_}, Bila);
    p.text(o.nadpis, {20, 14, Sirka - 20, 40}, {.vyska = 16, .vaha = 600}, Tmava, platno::Zarovnani::Vlevo);
    int y = 50;
    for (auto r : radky(o.text)) {
      p.text(r, {20, y, Sirka - 20, y + VyskaRadku}, {}, Tmava, platno::Zarovnani::Vlevo);
      y += VyskaRadku;
    }
    auto tlacitko = [&](const platno::Rect& r, std::string_view popis, bool fokus) {
      p.vypln(r, fokus ? Modra : Seda);
      p.text(popis, r, {}, fokus ? Bila : Tmava, platno::Zarovnani::NaStred);
    };
    tlacitko(tlacitkoAno(), "Ano", naAno_);
    tlacitko(tlacitkoNe(), "Ne", !naAno_);
  });
}

bool OknoAnoNe::udalost(const XEvent& e) {
  // False leaves the event to the caller. Late events of a box already destroyed end here too, as
  // their window no longer matches.
  if (okno_ == None || x11::oknoUdalosti(e) != okno_) return false;
  switch (e.type) {
    case Expose:
      // A count above 0 announces more exposures; one repaint after the last is enough, because
      // kresli paints the whole box.
      if (e.xexpose.count == 0) kresli();
      break;
    // X refuses the focus to a window that is not viewable, so this waits for the map event.
    case MapNotify: {
      // Without a window manager the box takes the keyboard itself.
      XSetInputFocus(d_, okno_, RevertToParent, CurrentTime);
      break;
    }
    case KeyPress: {
      // XLookupKeysym wants a non-const event, hence the copy. Index 0 ignores Shift.
      XKeyEvent k = e.xkey;
      const KeySym s = XLookupKeysym(&k, 0);
      if (s == XK_Escape) {
        odpovez(false);
      } else if (s == XK_Return || s == XK_KP_Enter || s == XK_space) {
        odpovez(naAno_);
      } else if (s == XK_Tab || s == XK_Left || s == XK_Right || s == XK_ISO_Left_Tab) {
        // With two answers, both directions come to the same flip.
        naAno_ = !naAno_;
        kresli();
      }
      break;
    }
    case ButtonRelease:
      if (e.xbutton.button == Button1) {
        if (tlacitkoAno().obsahuje(e.xbutton.x, e.xbutton.y)) {
          odpovez(true);
        } else if (tlacitkoNe().obsahuje(e.xbutton.x, e.xbutton.y)) {
          odpovez(false);
        }
      }
      break;
    case ClientMessage:
      if (static_cast<Atom>(e.xclient.data.l[0]) == zavreni_) odpovez(false);
      break;
    default: break;
  }
  return true;
}

}  // namespace okno
