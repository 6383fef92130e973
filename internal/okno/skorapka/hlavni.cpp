/*
 * Creates the X11 window, turns its events into state and paints it through a back-buffer.
 * vytvor() does the set-up on an unmapped window; bez() then runs the loop, where udalosti()
 * drains Xlib's queue into udalost(). Events and obnov() only record what is needed, in sirka_,
 * vyska_, namapovano_, spina_ and cast_, and kresli() uses that up at the end of a turn. Setting
 * okno_ to None marks the window as gone: painting and the window calls then do nothing. The paths
 * that find it destroyed also refresh videt_ and end the loop.
 */
#include "okno/skorapka/hlavni.hpp"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "okno/skorapka/posty.hpp"
#include "okno/skorapka/tvar_x11.hpp"

namespace okno {

// Only the height sets the scale. A height of 1400 gives 0.42 * 1400 / 508 = 1.157, so 460 becomes
// 532.4 and is cut to 532, and the height comes to 588. Below about 1210 the lower clamp holds and
// the size stays 460 x 508. A work area smaller than that gives a negative offset, so the window
// overlaps it on both sides.
Umisteni umisteniOkna(const x11::Obdelnik& plocha) {
  Umisteni u;
  u.meritko = std::clamp(0.42 * plocha.vyska / 508.0, 1.0, 2.0);
  u.sirka = static_cast<int>(460 * u.meritko);
  u.vyska = static_cast<int>(508 * u.meritko);
  u.x = plocha.x + (plocha.sirka - u.sirka) / 2;
  u.y = plocha.y + (plocha.vyska - u.vyska) / 2;
  return u;
}

std::uint32_t dpiDispleje(Display* d) {
  // The string belongs to Xlib's Display and is not freed here.
  const char* zdroje = XResourceManagerString(d);
  if (!zdroje) return 96;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(zdroje);
  if (!db) return 96;
  char* typ = nullptr;
  XrmValue hodnota{};
  std::uint32_t dpi = 96;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &typ, &hodnota) && hodnota.addr) {
    // hodnota.addr points into the database, so the number is parsed before XrmDestroyDatabase().
    // Text that is no number gives 0 and fails the range check, which leaves 96; the check also
    // keeps the cast to an unsigned integer in range.
    const double v = std::strtod(hodnota.addr, nullptr);
    if (v >= 1 && v < 10000) dpi = static_cast<std::uint32_t>(std::lround(v));
  }
  XrmDestroyDatabase(db);
  return dpi;
}

void kresliNa(Display* d, Drawable kam, int sirka, int vyska, const std::function<void(platno::Platno&)>& f) {
  cairo_surface_t* povrch = cairo_xlib_surface_create(d, kam, DefaultVisual(d, DefaultScreen(d)), sirka, vyska);
  cairo_t* cr = cairo_create(povrch);
  {
    // The inner scope ends the Platno before the cairo context it draws with is destroyed.
    auto p = platno::platnoCairo(cr);
    f(*p);
  }
  cairo_destroy(cr);
  // Pushes drawing that cairo still holds to the drawable, so that the XCopyArea() in kresli()
  // copies a finished frame.
  cairo_surface_flush(povrch);
  cairo_surface_destroy(povrch);
}

namespace {

// Whether a window manager runs (_NET_SUPPORTING_WM_CHECK names a window that still exists).
bool jeSpravceOken(Display* d, Window koren) {
  // With True the atom is only looked up, not created: it is None when no client has ever named
  // it. The property can outlive the window manager that set it, hence the check below that its
  // window still answers, with the X error caught.
  const auto w = x11::vlastnost32(d, koren, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True), XA_WINDOW, 1);
  if (w.size() != 1) return false;
  x11::ZachytChyb past(d);
  XWindowAttributes a;
  return XGetWindowAttributes(d, w[0], &a) != 0 && past.kod() == 0;
}

}  // namespace

std::unique_ptr<HlavniOkno> HlavniOkno::vytvor(Volby v) {
  auto spojeni = x11::Spojeni::otevri(v.displej);
  if (!spojeni) return nullptr;
  std::unique_ptr<HlavniOkno> o(new HlavniOkno());
  o->spojeni_ = std::move(spojeni);
  o->kresli_ = std::move(v.kresli);
  Display* d = o->displej();
  const int obrazovka = DefaultScreen(d);
  const Window koren = RootWindow(d, obrazovka);

  XSetWindowAttributes a{};
  a.background_pixmap = None;  // painted from the back-buffer, never cleared by the server
  // On a resize the server keeps the old pixels at the top left until the new frame is copied over
  // them.
  a.bit_gravity = NorthWestGravity;
  // udalost() depends on these: StructureNotifyMask brings configure, map, unmap and destroy
  // events, and PropertyChangeMask the changes of WM_STATE.
  a.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
  o->maska_ = a.event_mask;
  // The size is provisional; the real one is set below, before the window is ever mapped.
  o->okno_ = XCreateWindow(d, koren, 0, 0, 460, 340, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixmap | CWBitGravity | CWEventMask, &a);
  // XCreateWindow() hands out an id even when the server refuses the request, so the id alone
  // proves nothing and the connection's error is asked for too.
  if (o->okno_ == None || o->spojeni_->vezmiChybu() != 0) return nullptr;
  x11::atomy(d, {{"WM_PROTOCOLS", &o->wmProtocols_},
                 {"WM_DELETE_WINDOW", &o->wmDelete_},
                 {"_NET_ACTIVE_WINDOW", &o->netActive_},
                 {"_NET_WM_STATE", &o->netState_},
                 {"_NET_WM_STATE_HIDDEN", &o->netHidden_},
                 {"WM_STATE", &o->wmState_}});

  XClassHint trida{const_cast<char*>("vorlanex"), const_cast<char*>("VorlanexOkno")};
  XSetClassHint(d, o->okno_, &trida);
  x11::nastavNazev(d, o->okno_, "Vorlanex");
  nastavIkonu(d, o->okno_);
  x11::prijimejZavreni(d, o->okno_);
  Atom pid = XInternAtom(d, "_NET_WM_PID", False);
  // Xlib takes format 32 data as an array of long, even where long has 64 bits; a 32-bit integer
  // here would be read past its end.
  const long ja = ::getpid();
  XChangeProperty(d, o->okno_, pid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&ja), 1);

  o->stav_ = std::make_unique<StavKresleni>(*v.hodiny);
  o->stav_->kresleniPripojOkno(o->okno_);
  // Zasahy is built on *stav_, so the state has to exist first.
  o->zasahy_ = std::make_unique<Zasahy>(*o->stav_);
  o->schranka_ = std::make_unique<SchrankaOkna>(d, o->okno_);
  o->spravceOken_ = jeSpravceOken(d, koren);

  // DPI for the fonts; the window's scale comes from the work area (the screen without one).
  o->dpi_ = dpiDispleje(d);
  o->stav_->dpi = o->dpi_;
  const x11::Obdelnik plocha = x11::pracovniPlocha(d, koren).value_or(
      x11::Obdelnik{0, 0, DisplayWidth(d, obrazovka), DisplayHeight(d, obrazovka)});
  o->umisteni_ = umisteniOkna(plocha);
  const Umisteni& u = o->umisteni_;
  zaloguj(fmt::format("okno: DPI {}, pracovní plocha {}x{}, měřítko {:.3f}", o->dpi_, plocha.sirka, plocha.vyska,
                      u.meritko));
  // The frame is the window manager's and unknown before the window is shown: window = client.
  XMoveResizeWindow(d, o->okno_, u.x, u.y, u.sirka, u.vyska);
  // Comes after the move because velikosti() reads the current place back through misto() and puts
  // it into the hints.
  o->pevnaVelikost(u.sirka, u.vyska);
  zaloguj(
      fmt::format("okno: chtěl jsem obsah {}x{}, okno {}x{} na [{},{}]", u.sirka, u.vyska, u.sirka, u.vyska, u.x, u.y));
  Window k;
  int x = 0, y = 0;
  unsigned sirka = 0, vyska = 0, okraj = 0, hloubka = 0;
  // Records the size the server really gave. The ConfigureNotify of the resize above then matches
  // sirka_ and vyska_ and does not count as a change of size.
  XGetGeometry(d, o->okno_, &k, &x, &y, &sirka, &vyska, &okraj, &hloubka);
  o->sirka_ = static_cast<int>(sirka);
  o->vyska_ = static_cast<int>(vyska);
  zaloguj(
      fmt::format("okno: dostal jsem okno {}x{}, klient {}x{}", sirka + 2 * okraj, vyska + 2 * okraj, sirka, vyska));
  return o;
}

// On a dead connection no request may be sent, so the ids are just forgotten. spojeni_ is the
// first member and therefore destroyed last, after the clipboard and the rest that use its
// display.
HlavniOkno::~HlavniOkno() {
  zahodBuffer();
  if (!spojeni_ || spojeni_->mrtve()) return;
  if (okno_ != None) XDestroyWindow(displej(), okno_);
}

void HlavniOkno::velikosti(int minSirka, int minVyska, int maxSirka, int maxVyska) {
  if (okno_ == None) return;
  XSizeHints* h = XAllocSizeHints();
  // USPosition presents the place as the user's choice, so that window managers tend to keep it
  // instead of placing the window themselves. The maximum fields count only when PMaxSize is set.
  h->flags = PMinSize | PPosition | PSize | USPosition | (maxSirka > 0 ? PMaxSize : 0);
  const x11::Obdelnik m = misto();
  h->x = m.x;
  h->y = m.y;
  h->width = m.sirka;
  h->height = m.vyska;
  h->min_width = minSirka;
  h->min_height = minVyska;
  h->max_width = maxSirka;
  h->max_height = maxVyska;
  XSetWMNormalHints(displej(), okno_, h);
  XFree(h);
}

x11::Obdelnik HlavniOkno::misto() const {
  if (okno_ == None) return {};
  Display* d = displej();
  Window k, dite;
  int x = 0, y = 0;
  unsigned sirka = 0, vyska = 0, okraj = 0, hloubka = 0;
  XGetGeometry(d, okno_, &k, &x, &y, &sirka, &vyska, &okraj, &hloubka);
  // XGetGeometry() gives a position relative to the parent, which may be the window manager's
  // frame. This overwrites x and y with the client area's origin on the root window k.
  XTranslateCoordinates(d, okno_, k, 0, 0, &x, &y, &dite);
  return {x, y, static_cast<int>(sirka), static_cast<int>(vyska)};
}

// Only asks for the mapping; namapovano_, videt_ and the first paint follow when MapNotify
// arrives.
void HlavniOkno::ukaz() {
  if (okno_ == None) return;
  XMapRaised(displej(), okno_);
}

void HlavniOkno::skryj() {
  if (okno_ == None) return;
  XUnmapWindow(displej(), okno_);
  // ICCCM: a withdrawn window tells the window manager with a synthetic UnmapNotify.
  XEvent e{};
  e.xunmap.type = UnmapNotify;
  e.xunmap.event = DefaultRootWindow(displej());
  e.xunmap.window = okno_;
  XSendEvent(displej(), DefaultRootWindow(displej()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void HlavniOkno::doPopredi() {
  if (okno_ == None) return;
  Display* d = displej();
  XMapRaised(d, okno_);
  if (spravceOken_) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = okno_;
    e.xclient.message_type = netActive_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // an application's request
    e.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with these masks, where the window manager listens for such
    // requests.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else if (namapovano_) {
    // No window manager: stacking and focus are ours.
    x11::ZachytChyb past(d);
    // Focusing a window that is not viewable is an X error, hence the namapovano_ test and the
    // error trap. A window still waiting to be mapped gets its focus in the MapNotify case of
    // udalost().
    XSetInputFocus(d, okno_, RevertToParent, CurrentTime);
  }
}

void HlavniOkno::znic() {
  if (okno_ == None) return;
  zahodBuffer();
  XDestroyWindow(displej(), okno_);
  // The loop is about to end, so nothing later is sure to send the buffered destroy request.
  XFlush(displej());
  okno_ = None;
  namapovano_ = false;
  obnovVidet();
  smycka_.skonci();
}

void HlavniOkno::zahodBuffer() {
  if (buffer_ != None && spojeni_ && !spojeni_->mrtve()) XFreePixmap(displej(), buffer_);
  buffer_ = None;
  sirkaBufferu_ = vyskaBufferu_ = 0;
}

void HlavniOkno::udalosti() {
  Display* d = displej();
  if (spojeni_->mrtve()) {
    okno_ = None;
    obnovVidet();
    smycka_.skonci();
    return;
  }
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    udalost(e);
    // Checked after each event, since handling one can talk to the server and find the connection
    // lost.
    if (spojeni_->mrtve()) {
      okno_ = None;
      obnovVidet();
      smycka_.skonci();
      return;
    }
  }
}

// Handlers run in the order they were added and the first to return true ends the processing, then
// the clipboard gets its turn. What is left counts only if it names this window, so events still
// queued after znic() are dropped.
void HlavniOkno::udalost(XEvent& e) {
  for (auto& o : obsluhy_) {
    if (o(e)) return;
  }
  if (schranka_->udalost(e)) return;
  if (x11::oknoUdalosti(e) != okno_ || okno_ == None) return;
  switch (e.type) {
    case Expose:
      // A count of 0 marks the last of a run of exposures; one full paint covers them all.
      if (e.xexpose.count == 0) spina_ = true;
      break;
    case ConfigureNotify:
      // Moves send this event too. The new size is stored before the callback, which can therefore
      // read it from sirka() and vyska().
      if (e.xconfigure.width != sirka_ || e.xconfigure.height != vyska_) {
        sirka_ = e.xconfigure.width;
        vyska_ = e.xconfigure.height;
        spina_ = true;
        if (priZmeneVelikosti_) priZmeneVelikosti_();
      }
      break;
    case MapNotify:
      namapovano_ = true;
      obnovVidet();
      spina_ = true;
      if (!spravceOken_) {
        x11::ZachytChyb past(displej());
        XSetInputFocus(displej(), okno_, RevertToParent, CurrentTime);
      }
      break;
    case UnmapNotify:
      namapovano_ = false;
      obnovVidet();
      break;
    case PropertyNotify:
      // The window manager's iconic state (ICCCM WM_STATE) decides "minimised".
      if (e.xproperty.atom == wmState_) {
        // A deleted WM_STATE means not minimised and needs no question to the server.
        zmenseno_ = e.xproperty.state == PropertyNewValue && x11::zmenseno(displej(), okno_);
        obnovVidet();
      }
      break;
    case DestroyNotify:
      // The back-buffer is left for the destructor to free.
      okno_ = None;
      obnovVidet();
      smycka_.skonci();
      break;
    case ClientMessage:
      if (x11::jeZadostOZavreni(displej(), e)) {
        if (priZavreni_) {
          priZavreni_();
        } else {
          znic();
        }
      }
      break;
    default: break;
  }
}

void HlavniOkno::obnov(const ObdelnikPixelu& r) {
  // Empty rectangles are dropped so that they do not stretch the union. For example,
  // (10,10)-(20,20) and (50,40)-(60,50) join to (10,10)-(60,50), including the area between them.
  if (r.vpravo <= r.vlevo || r.dole <= r.nahore) return;
  if (!cast_) {
    cast_ = r;
    return;
  }
  cast_ = ObdelnikPixelu{std::min(cast_->vlevo, r.vlevo), std::min(cast_->nahore, r.nahore),
                         std::max(cast_->vpravo, r.vpravo), std::max(cast_->dole, r.dole)};
}

void HlavniOkno::kresli() {
  // Returning here keeps spina_ and cast_, so a request made while the window is hidden is painted
  // once it is mapped.
  if ((!spina_ && !cast_) || okno_ == None || !namapovano_ || sirka_ <= 0 || vyska_ <= 0) return;
  Display* d = displej();
  // A new back buffer has nothing outside the rectangle yet.
  if (buffer_ == None || sirkaBufferu_ != sirka_ || vyskaBufferu_ != vyska_) {
    zahodBuffer();
    buffer_ = XCreatePixmap(d, okno_, sirka_, vyska_, DefaultDepth(d, DefaultScreen(d)));
    sirkaBufferu_ = sirka_;
    vyskaBufferu_ = vyska_;
    spina_ = true;
  }
  ObdelnikPixelu r{0, 0, sirka_, vyska_};
  if (!spina_) {
    r = ObdelnikPixelu{std::clamp(cast_->vlevo, 0, sirka_), std::clamp(cast_->nahore, 0, vyska_),
                       std::clamp(cast_->vpravo, 0, sirka_), std::clamp(cast_->dole, 0, vyska_)};
  }
  // Cleared before the painter runs: a repaint that the painter itself asks for stays pending for
  // the next call.
  spina_ = false;
  cast_.reset();
  if (r.vpravo <= r.vlevo || r.dole <= r.nahore) return;
  const bool cele = r.vlevo == 0 && r.nahore == 0 && r.vpravo == sirka_ && r.dole == vyska_;
  kresliNa(d, buffer_, sirka_, vyska_, [&](platno::Platno& p) {
    // The painters run whole (hit table, per-frame state); only the rectangle is drawn. What the
    // clear leaves outside it in the buffer never reaches the window: a rectangle of the next
    // partial paint is drawn anew, and the window's exposures paint everything.
    if (!cele) p.orez({float(r.vlevo), float(r.nahore), float(r.vpravo), float(r.dole)});
    if (kresli_) {
      kresli_(p, sirka_, vyska_);
    } else {
      p.vypln({0, 0, sirka_, vyska_}, {255, 255, 255});
    }
  });
  GC gc = DefaultGC(d, DefaultScreen(d));
  XCopyArea(d, buffer_, okno_, gc, r.vlevo, r.nahore, static_cast<unsigned>(r.vpravo - r.vlevo),
            static_cast<unsigned>(r.dole - r.nahore), r.vlevo, r.nahore);
  if (poKresleni_) poKresleni_();
}

// Returns at once when the window is already gone. Otherwise the loop ends through skonci(),
// called by znic(), by DestroyNotify or when the connection dies.
int HlavniOkno::bez() {
  if (okno_ == None) return 0;
  smycka_.bez(
      ConnectionNumber(displej()), &zamek_, [this] { udalosti(); },
      [this] {
        if (priProbuzeni_) priProbuzeni_();
      },
      [this] {
        // A round trip of the paint (or the flush) may read events into Xlib's queue, where poll()
        // does not see them: handle them and paint again before the loop sleeps.
        for (;;) {
          kresli();
          if (spojeni_->mrtve()) return;
          if (x11::lzeUsnout(displej()) || okno_ == None) return;
          udalosti();
        }
      });
  return 0;
}

}  // namespace okno
