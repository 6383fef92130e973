/*
 * Keeps a popup menu in a child window that follows its owner's state. posad does the showing: it
 * asks the hooks for the rectangle, creates the window if needed, paints and maps it, or hides it.
 * udalost works the other way, shifting pointer positions by kde_ into the parent's pixels and
 * passing them to the hooks. The two nabidkaHlavnihoOkna functions fill the hooks for the main
 * window, one building on the other.
 */
#include "okno/skorapka/nabidka_x11.hpp"

#include <X11/Xutil.h>

#include <cmath>

#include "okno/obrazovky/kresleni.hpp"
#include "okno/skorapka/tvar_x11.hpp"
#include "x11/atomy.hpp"
#include "x11/spojeni.hpp"

namespace okno {

OknoNabidky::OknoNabidky(Display* d, Window rodic, std::string trida, HakyNabidky haky, bool hlasitSelhani,
                         zaklad::Log& log)
    : d_(d), rodic_(rodic), trida_(std::move(trida)), h_(std::move(haky)), hlasit_(hlasitSelhani), log_(&log) {}

OknoNabidky::~OknoNabidky() {
  if (w_ == None) return;
  pustNahore(w_);
  XDestroyWindow(d_, w_);
  XFlush(d_);
}

bool OknoNabidky::vytvor() {
  x11::ZachytChyb past(d_);
  XSetWindowAttributes a{};
  a.event_mask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask | LeaveWindowMask;
  a.cursor = None;  // the parent's arrow
  const Window w =
      XCreateWindow(d_, rodic_, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &a);
  // XCreateWindow returns an id even when the server refuses the request, so the trapped error has
  // to decide. w_ is set only after success, which lets posad try again.
  const int chyba = past.kod();
  if (chyba != 0 || w == None) {
    if (hlasit_) (*log_)("okno: okénko nabídky nevzniklo ({})", chyba);
    return false;
  }
  std::string jmeno = "vorlanex";
  XClassHint t{jmeno.data(), trida_.data()};
  XSetClassHint(d_, w, &t);
  w_ = w;
  drzNahore(w_);
  sledujPotomky(d_, rodic_);
  return true;
}

void OknoNabidky::posad() {
  kde_ = h_.obdelnik ? h_.obdelnik() : std::nullopt;
  // A zero size is an X error, and a negative one would turn huge in the unsigned cast below.
  // Clearing kde_ also makes udalost ignore the pointer.
  if (!kde_ || kde_->sirka <= 0 || kde_->vyska <= 0) {
    kde_.reset();
    if (w_ != None && videt_) XUnmapWindow(d_, w_);
    videt_ = false;
    return;
  }
  if (w_ == None && !vytvor()) return;  // tried again at the next repaint request
  const float m = h_.meritko ? h_.meritko() : 1.0f;
  // Scale 1.25 gives 25; a scale of zero or less falls back to 20.
  const int prumer = m > 0 ? static_cast<int>(20 * m) : 20;
  XMoveResizeWindow(d_, w_, kde_->x, kde_->y, static_cast<unsigned>(kde_->sirka), static_cast<unsigned>(kde_->vyska));
  zaobli(d_, w_, kde_->sirka, kde_->vyska, prumer);
  namalujPozadi(d_, w_, kde_->sirka, kde_->vyska, [&](platno::Platno& p, int sirka, int vyska) {
    if (h_.kresli) h_.kresli(p, sirka, vyska);
  });
  // Mapped last, so a new menu appears already in place, in shape and painted. A menu that is
  // visible already is only raised.
  XMapRaised(d_, w_);
  videt_ = true;
}

bool OknoNabidky::udalost(const XEvent& e) {
  if (w_ == None) return false;
  if (videt_ && sourozenecNahoru(e, rodic_)) {
    XRaiseWindow(d_, w_);
    return false;  // the parent's other watchers see it too
  }
  if (x11::oknoUdalosti(e) != w_ || !kde_) return false;
  switch (e.type) {
    case MotionNotify:
      // With kde_ at x = 300, a motion at 12 in this window becomes 312 in the parent.
      if (h_.najeti && h_.najeti(e.xmotion.x + kde_->x, e.xmotion.y + kde_->y)) {
        posad();
        if (h_.obnovRodice) h_.obnovRodice();
      }
      return true;
    case ButtonRelease:
      if (e.xbutton.button == Button1 && h_.pusteni) h_.pusteni(e.xbutton.x + kde_->x, e.xbutton.y + kde_->y);
      return true;
    case ButtonPress:
      // X reports the wheel as presses of button 4 (up) and 5 (down). Other presses are taken
      // without effect, since the menu acts on release.
      if ((e.xbutton.button == Button4 || e.xbutton.button == Button5) && h_.kolecko)
        h_.kolecko(e.xbutton.button == Button5 ? 1 : -1);
      return true;
    case LeaveNotify: return true;
    default: return false;
  }
}

std::unique_ptr<OknoNabidky> nabidkaHlavnihoOkna(HlavniOkno& o, std::function<std::optional<x11::Obdelnik>()> obdelnik,
                                                 std::function<void(platno::Platno&, int, int)> kresli,
                                                 std::function<void(int id)> provedAkci) {
  HlavniOkno* h = &o;
  auto n = std::make_unique<OknoNabidky>(
      o.displej(), o.okno(), "VorlanexNabidka",
      HakyNabidky{.obdelnik = std::move(obdelnik),
                  .kresli = std::move(kresli),
                  .najeti = [h](int x, int y) { return h->zasahy().kresleniNastavNad(x, y, false, false); },
                  .pusteni =
                      [h, provedAkci = std::move(provedAkci)](int x, int y) {
                        const int id = h->zasahy().kresleniCoJePod(x, y);
                        // Id 0 means that nothing was hit. The repaint is requested in either
                        // case.
                        if (id != 0 && provedAkci) provedAkci(id);
                        h->obnov();
                      },
                  .kolecko =
                      [h](int zarezu) {
                        if (h->stav().kresleniPosunNabidky(zarezu * RadkuNaZarez)) h->obnov();
                      },
                  .obnovRodice = [h] { h->obnov(); },
                  .meritko = [h] { return h->stav().kresleniMeritko(); }},
      true);
  OknoNabidky* okno = n.get();
  // The handler keeps the bare address, which stays the same when the returned unique_ptr is
  // moved.
  o.pridejObsluhu([okno](XEvent& e) { return okno->udalost(e); });
  return n;
}

std::unique_ptr<OknoNabidky> nabidkaHlavnihoOkna(HlavniOkno& o, Kresleni& k, std::function<void(int id)> provedAkci) {
  HlavniOkno* h = &o;
  // Only handed to the rectangle computation, never shown. It is shared because std::function
  // needs a copyable lambda and the picture must outlive this call.
  auto mereni = std::make_shared<platno::Obraz>(1, 1);
  return nabidkaHlavnihoOkna(
      o,
      [h, mereni]() -> std::optional<x11::Obdelnik> {
        const std::optional<ObdelnikOkna> r = kresleniObdelnikNabidky(h->stav(), mereni->platno());
        if (!r) return std::nullopt;
        return x11::Obdelnik{r->x, r->y, r->sirka, r->vyska};
      },
      [h, &k](platno::Platno& p, int sirka, int vyska) {
        k.kresleniKresliOknoNabidky(h->stav(), h->zasahy(), p, sirka, vyska);
      },
      std::move(provedAkci));
}

}  // namespace okno
