/*
 * Runs a second top-level X11 window that shows a session under its own drawn header. Creation
 * leads to painting, the clock and a report of the free area; from then on X events drive it,
 * updating size and mapped state, repainting, and passing clicks and keys to the hooks. Each
 * repaint also places the menu and question children again. With a window manager, moves, resizes
 * and maximising are only requested, and the new maximised state is read back from a property
 * change; without one the window resizes itself. The functions at the end tie it to the main
 * window's connection, loop and drawing state.
 */
#include "okno/skorapka/vytrzene.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "okno/most/zokna.hpp"
#include "okno/obrazovky/kresleni.hpp"
#include "okno/skorapka/tvar_x11.hpp"
#include "okno/zasahy/idy.hpp"
#include "x11/atomy.hpp"
#include "x11/spojeni.hpp"

namespace okno {

namespace {

// Ids that akce carries out on the window itself; any other id goes on to the dispatcher hook.
constexpr int Minimalizovat = 123, Maximalizovat = 124, Zavrit = 125;
// The resize band at the edges: the frame and its padding at 96 DPI.
constexpr int Okraj = 8;

// Falls back to the whole default screen when no work area can be read, so callers get a rectangle
// either way.
x11::Obdelnik plochaDispleje(Display* d) {
  const int obr = DefaultScreen(d);
  return x11::pracovniPlocha(d, RootWindow(d, obr))
      .value_or(x11::Obdelnik{0, 0, DisplayWidth(d, obr), DisplayHeight(d, obr)});
}

}  // namespace

// Adding 0.5 before the cut rounds to the nearest pixel: a header of 85 units at scale 1.5 is
// 127.5, which becomes 128.
int hlavickaVytrzene(float meritko) { return static_cast<int>(VyskaHlavicky * meritko + 0.5f); }

x11::Obdelnik mistoVytrzene(int sirka, int vyska, float meritko, const x11::Obdelnik& plocha) {
  // The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds in order
  // even for an empty work area. A 1280 × 720 session at scale 1 with an 85 pixel header is 805
  // high; in a 1920 × 1040 work area at 0, 0 it lands at 320, 117.
  const int w = std::clamp(sirka, 1, std::max(1, plocha.sirka));
  const int h = std::clamp(vyska + hlavickaVytrzene(meritko), 1, std::max(1, plocha.vyska));
  return {plocha.x + (plocha.sirka - w) / 2, plocha.y + (plocha.vyska - h) / 2, w, h};
}

Vytrzene::Vytrzene(Display* d, bool spravceOken, StavKresleni& s, Zasahy& z, HakyVytrzeneho h, zaklad::Log& log)
    : d_(d), s_(&s), z_(&z), h_(std::move(h)), log_(&log), spravce_(spravceOken) {
  // These four reports get defaults, so they are called below without a test. The remaining hooks
  // may stay empty and are tested before use.
  if (!h_.vytrzeno) h_.vytrzeno = vytrzenoZOkna;
  if (!h_.velikost) h_.velikost = velikostVytrzeneZOkna;
  if (!h_.chceUkoncit) h_.chceUkoncit = chceUkoncitRelaciZOkna;
  if (!h_.zalozkaPresunuta) h_.zalozkaPresunuta = zalozkaPresunutaZOkna;
  x11::atomy(d_, {{"_NET_WM_STATE", &wmState_},
                  {"WM_STATE", &wmStavIkony_},
                  {"_NET_WM_STATE_MAXIMIZED_VERT", &maxV_},
                  {"_NET_WM_STATE_MAXIMIZED_HORZ", &maxH_},
                  {"_NET_WM_MOVERESIZE", &pohyb_},
                  {"_MOTIF_WM_HINTS", &motif_}});
}

// The display must still be open here, because closing sends requests to it. There is no pill to
// hand back at this point.
Vytrzene::~Vytrzene() { zavri(nullptr, None); }

void Vytrzene::vytvor(int sirka, int vyska, float meritkoHlavniho) {
  if (w_ != None) {
    h_.vytrzeno(w_, 0, 0, 0, 0);
    return;
  }
  // A scale of zero or less would collapse the header height, so 1 stands in for it.
  meritko_ = meritkoHlavniho > 0 ? meritkoHlavniho : 1;
  const Window koren = DefaultRootWindow(d_);
  const x11::Obdelnik plocha = plochaDispleje(d_);
  const x11::Obdelnik kde = mistoVytrzene(sirka, vyska, meritko_, plocha);

  // XCreateWindow returns an id chosen on the client side, and a refusal comes later as an X
  // error. The trap must therefore exist before the call, and its code is checked as well as the
  // id.
  x11::ZachytChyb past(d_);
  XSetWindowAttributes a{};
  // StructureNotifyMask brings size and map changes, PropertyChangeMask brings the iconic and
  // maximised states. Key presses are missing here because they are selected through XInput2
  // further down.
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                 LeaveWindowMask | PropertyChangeMask;
  a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
  const Window w =
      XCreateWindow(d_, koren, kde.x, kde.y, static_cast<unsigned>(kde.sirka), static_cast<unsigned>(kde.vyska), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &a);
  if (const int chyba = past.kod(); chyba != 0 || w == None) {
    (*log_)("okno: vytržené okno nevzniklo ({})", chyba);
    // A failed creation is reported with window 0 and an empty area; w_ stays None, so the other
    // methods see no window and no clock is started.
    h_.vytrzeno(0, 0, 0, 0, 0);
    return;
  }
  w_ = w;
  std::string jmeno = "vorlanex", trida = "VorlanexVytrzena";
  XClassHint t{jmeno.data(), trida.data()};
  XSetClassHint(d_, w_, &t);
  x11::nastavNazev(d_, w_, titulek_.prazdny() ? std::string_view("Relace") : titulek_.pohled());
  nastavIkonu(d_, w_);
  x11::prijimejZavreni(d_, w_);
  // No system caption: the header is the caption (flags: decorations; decorations: none).
  const long motif[5] = {2, 0, 0, 0, 0};
  // Format 32 data is passed to Xlib as an array of long, even where long has 64 bits, and the
  // last argument counts items, not bytes.
  XChangeProperty(d_, w_, motif_, motif_, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);

  // Shown maximised: the window manager's state, or the work area ourselves without one.
  predMaximalizaci_ = kde;
  if (spravce_) {
    // The state property is written before the map, when a window manager reads it as the initial
    // state. Once the window is mapped, a change has to be asked for by message, as maximalizuj
    // does.
    const long stav[2] = {static_cast<long>(maxV_), static_cast<long>(maxH_)};
    XChangeProperty(d_, w_, wmState_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(stav), 2);
    // The manager has not enlarged the window yet, so the size kept is the one it was created
    // with; ConfigureNotify corrects it later.
    sirka_ = kde.sirka, vyska_ = kde.vyska;
  } else {
    XMoveResizeWindow(d_, w_, plocha.x, plocha.y, static_cast<unsigned>(plocha.sirka),
                      static_cast<unsigned>(plocha.vyska));
    sirka_ = plocha.sirka, vyska_ = plocha.vyska;
  }
  // With a manager this is an assumption, replaced by the real state at the first _NET_WM_STATE
  // change.
  maximalizovano_ = true;
  s_->kresleniVytrzeneMaximalizovano(true);
  // Keys through XInput2, as the main window's: a repeat says it is one.
  unsigned char klavesy[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(klavesy, XI_KeyPress);
  XIEventMask km{XIAllMasterDevices, sizeof klavesy, klavesy};
  XISelectEvents(d_, w_, &km, 1);
  // Mapping comes after the hints, the state and the key selection, so that the manager finds them
  // when it first looks at the window.
  XMapRaised(d_, w_);
  // The hooks of both children capture this object, so it has to stay at one address and outlive
  // them; zavri drops them before the window goes.
  nabidka_ = std::make_unique<OknoNabidky>(
      d_, w_, "VorlanexVytrzenaNabidka",
      HakyNabidky{
          .obdelnik = [this] { return h_.obdelnikNabidky ? h_.obdelnikNabidky() : std::nullopt; },
          .kresli =
              [this](platno::Platno& p, int sirka, int vyska) {
                if (h_.kresliNabidku) h_.kresliNabidku(p, sirka, vyska);
              },
          .najeti = [this](
                        int x,
                        int y) { return z_->kresleniNastavNadVytrzenym(z_->kresleniCoJePodVytrzenym(x, y, meritko_)); },
          .pusteni =
              [this](int x, int y) {
                // A release on the menu is resolved by the main window's hit test; id 0 runs
                // nothing, but the repaint still follows.
                const int id = h_.coJePodHlavnim ? h_.coJePodHlavnim(x, y) : 0;
                if (id != 0 && h_.provedAkci) h_.provedAkci(id);
                nakresli();
              },
          .kolecko =
              [this](int zarezu) {
                // Wheel notches become rows, and a repaint follows only when the list reports that
                // it moved.
                if (s_->kresleniPosunNabidky(zarezu * RadkuNaZarez)) nakresli();
              },
          .obnovRodice = [this] { nakresli(); },
          .meritko = [this] { return meritko_; },
      },
      false, *log_);
  otazka_ = std::make_unique<OknoOtazky>(d_, w_,
                                         HakyOtazky{.obdelnik = [this]() -> std::optional<x11::Obdelnik> {
                                                      // The rectangle is worked out afresh on each call
                                                      // from the current size, so the question follows a
                                                      // resize. It covers the area below the header, and
                                                      // no value means no question to show.
                                                      if (!h_.otazkaNadRelaci || !h_.otazkaNadRelaci())
                                                        return std::nullopt;
                                                      const int hlavicka = hlavickaVytrzene(meritko_);
                                                      return x11::Obdelnik{0, hlavicka, sirka_, vyska_ - hlavicka};
                                                    },
                                                    .kresli =
                                                        [this](platno::Platno& p, const x11::Obdelnik& kde) {
                                                          if (h_.kresliOtazku) h_.kresliOtazku(p, kde);
                                                        }},
                                         *log_);
  nakresli();
  if (h_.hodiny) h_.hodiny(true);
  const int hlavicka = hlavickaVytrzene(meritko_);
  // The report comes last, so that the application receives a window whose size, children and
  // clock are already set up.
  h_.vytrzeno(w_, 0, hlavicka, sirka_, std::max(0, vyska_ - hlavicka));
}

// The order matters: destroying an X window destroys its subwindows too, so the children are
// released and the pill is moved out while w_ still exists. The pill is handed back even when
// there is no detached window.
void Vytrzene::zavri(Pilulka* pilulka, Window hlavni) {
  nabidka_.reset();
  otazka_.reset();
  if (pilulka) pilulka->vratHlavnimu(w_, hlavni);
  if (w_ == None) return;
  if (h_.hodiny) h_.hodiny(false);
  // The id is cleared and the visible flag lowered before the destroy request, so code that asks
  // in between, on another thread too, already finds the window gone.
  const Window w = w_;
  w_ = None;
  namapovano_ = zmenseno_ = false;
  obnovVidet();
  XDestroyWindow(d_, w);
  XFlush(d_);
}

void Vytrzene::doPopredi() {
  if (w_ == None) return;
  XMapRaised(d_, w_);  // also brings it back from an icon
  if (spravce_) {
    // The leading 1 marks the request as coming from an application. The manager decides whether
    // to grant it.
    x11::posliSpravci(d_, w_, XInternAtom(d_, "_NET_ACTIVE_WINDOW", False), {1, CurrentTime});
  } else if (namapovano_) {
    // The X server refuses focus to a window that is not viewable with an error, hence the test
    // for being mapped.
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
  }
  XFlush(d_);
}

void Vytrzene::prekresli() { nakresli(); }

void Vytrzene::tik() { nakresli(); }

void Vytrzene::nakresli() {
  if (w_ == None || sirka_ <= 0 || vyska_ <= 0) return;
  // Must precede the painting, so that a focus given on an earlier screen is dropped before the
  // picture is made.
  zapomenCiziFokus();
  // The flag is up only while the hook paints, which lets drawing code that shares this state tell
  // the two windows apart.
  s_->kreslimVytrzene = true;
  namalujPozadi(d_, w_, sirka_, vyska_, [&](platno::Platno& p, int sirka, int vyska) {
    if (h_.kresli) h_.kresli(p, sirka, vyska, meritko_);
    else p.vypln({0, 0, sirka, vyska}, {0, 0, 0});
  });
  s_->kreslimVytrzene = false;
  // The children are placed after each paint, because the menu may have opened, closed or moved
  // with the state just drawn.
  if (nabidka_) nabidka_->posad();
  if (otazka_) otazka_->posad();
  XFlush(d_);
}

// A window lower than its header reports height 0, not a negative one: 60 pixels with an 85 pixel
// header give 0. The pill is placed after the report.
void Vytrzene::ohlasVelikost() {
  const int hlavicka = hlavickaVytrzene(meritko_);
  h_.velikost(0, hlavicka, sirka_, std::max(0, vyska_ - hlavicka));
  if (h_.umistiPilulku) h_.umistiPilulku();
}

// Both directions must be set; a window maximised only vertically counts as not maximised. Without
// a manager the window's own flag is the answer.
bool Vytrzene::jeMaximalizovane() {
  if (!spravce_) return maximalizovano_;
  const auto stavy = x11::vlastnost32(d_, w_, wmState_, XA_ATOM, 64);
  auto ma = [&](Atom a) { return std::ranges::find(stavy, a) != stavy.end(); };
  return ma(maxV_) && ma(maxH_);
}

void Vytrzene::maximalizuj(bool ano) {
  if (spravce_) {
    // 1 adds and 0 removes both states, and the final 1 names an application as the source. The
    // flag stays as it is here and changes when the manager's PropertyNotify arrives.
    x11::posliSpravci(d_, w_, wmState_, {ano ? 1 : 0, static_cast<long>(maxV_), static_cast<long>(maxH_), 1});
    return;
  }
  // Without a manager the restore goes back to the rectangle saved at creation. The new size
  // itself is taken up through ConfigureNotify.
  const x11::Obdelnik k = ano ? plochaDispleje(d_) : predMaximalizaci_;
  XMoveResizeWindow(d_, w_, k.x, k.y, static_cast<unsigned>(k.sirka), static_cast<unsigned>(k.vyska));
  maximalizovano_ = ano;
  s_->kresleniVytrzeneMaximalizovano(ano);
}

void Vytrzene::stiskVHlavicce(const XButtonEvent& b, int id) {
  if (!spravce_) return;
  // _NET_WM_MOVERESIZE directions: 0..7 the edges and corners clockwise from top-left, 8 move.
  int smer = -1;
  if (!maximalizovano_) {
    // The far edges count back from the size: in a window 1000 wide, x 0 to 7 is the left band and
    // 992 to 999 the right one. Corners are tested before sides, or a corner press would resize in
    // one direction only.
    const bool l = b.x < Okraj, r = b.x >= sirka_ - Okraj, t = b.y < Okraj, d = b.y >= vyska_ - Okraj;
    if (t && l) smer = 0;
    else if (t && r) smer = 2;
    else if (d && r) smer = 4;
    else if (d && l) smer = 6;
    else if (t) smer = 1;
    else if (r) smer = 3;
    else if (d) smer = 5;
    else if (l) smer = 7;
  }
  // Moving is the last choice: the press must miss the resize bands and hit no control. A
  // maximised window skips the bands, so its whole empty header moves it.
  if (smer < 0 && b.y < hlavickaVytrzene(meritko_) && id == 0) smer = 8;
  if (smer < 0) return;
  // The press gave this client an automatic pointer grab. It has to be released first, or the
  // manager could not take the pointer for the drag.
  XUngrabPointer(d_, b.time);
  x11::posliSpravci(d_, w_, pohyb_, {b.x_root, b.y_root, smer, static_cast<long>(b.button), 1});
  XFlush(d_);
}

bool Vytrzene::udalost(XEvent& e) {
  // The menu comes first and ends the handling when it takes the event. The question only looks
  // on, and events of other windows stop at the test below.
  if (nabidka_ && nabidka_->udalost(e)) return true;
  if (otazka_) otazka_->udalost(e);
  if (w_ == None || x11::oknoUdalosti(e) != w_) return false;
  switch (e.type) {
    case ConfigureNotify:
      // ConfigureNotify also comes for plain moves; only a new size is reported and repainted.
      if (e.xconfigure.width != sirka_ || e.xconfigure.height != vyska_) {
        sirka_ = e.xconfigure.width, vyska_ = e.xconfigure.height;
        ohlasVelikost();
        nakresli();
      }
      return true;
    case Expose:
      // Content drawn before the map, or under a window that moved away, is not kept.
      if (e.xexpose.count == 0) nakresli();
      return true;
    case MapNotify:
      namapovano_ = true;
      obnovVidet();
      return true;
    case UnmapNotify:
      namapovano_ = false;
      obnovVidet();
      return true;
    case PropertyNotify:
      if (e.xproperty.atom == wmStavIkony_) {
        // A deleted property counts as not iconic, and the server is asked only when there is a
        // new value.
        zmenseno_ = e.xproperty.state == PropertyNewValue && x11::zmenseno(d_, w_);
        obnovVidet();
      }
      if (e.xproperty.atom == wmState_ && spravce_) {
        maximalizovano_ = jeMaximalizovane();
        s_->kresleniVytrzeneMaximalizovano(maximalizovano_);
        nakresli();
      }
      return true;
    case ClientMessage:
      // Closing only asks the application, which closes the window when it is done.
      if (x11::jeZadostOZavreni(d_, e)) h_.chceUkoncit();
      return true;
    case MotionNotify: {
      // While the left button holds a possible tab drag, motion belongs to the tab and the hover
      // is left alone.
      if ((e.xmotion.state & Button1Mask) && s_->tahZalozky.ceka) {
        if (s_->kresleniTahZalozky(static_cast<float>(e.xmotion.x), true, meritko_)) nakresli();
        return true;
      }
      if (z_->kresleniNastavNadVytrzenym(z_->kresleniCoJePodVytrzenym(e.xmotion.x, e.xmotion.y, meritko_))) nakresli();
      return true;
    }
    case LeaveNotify:
      if (z_->kresleniNastavNadVytrzenym(0)) nakresli();
      return true;
    case ButtonPress:
      if (e.xbutton.button == Button1) {
        // The screen version is noted before anything else happens, so that the release can tell
        // whether what was pressed is still shown.
        verzePriStisku_ = s_->verzeObrazovky;
        const int id = z_->kresleniCoJePodVytrzenym(e.xbutton.x, e.xbutton.y, meritko_);
        vezmiKlavesnici(e.xbutton.time);
        // The new focus is stamped with the current version; otherwise the repaint just below
        // would drop it as one from an older screen.
        verzeFokusu_ = s_->verzeObrazovky;
        if (z_->kresleniNastavFokusVytrzenym(id, false)) nakresli();
        // A press that begins a tab drag must not also move or resize the window, so the header is
        // tried only when no drag starts.
        if (!s_->kresleniZacniTahZalozky(static_cast<float>(e.xbutton.x), static_cast<float>(e.xbutton.y), true,
                                         meritko_, id))
          stiskVHlavicce(e.xbutton, id);
      }
      return true;
    case ButtonRelease: {
      if (e.xbutton.button != Button1) return true;
      const int id = z_->kresleniCoJePodVytrzenym(e.xbutton.x, e.xbutton.y, meritko_);
      int od = 0, kam = 0;
      if (s_->kresleniPustZalozku(od, kam)) {
        // A tab dropped where it began is not reported, but the repaint is still needed to end the
        // drag on screen.
        if (od != kam) h_.zalozkaPresunuta(od, kam);
        nakresli();
        return true;
      }
      // A press this window never saw (it began in the session view) or one made before a question
      // or another post replaced what was pressed: the release answers nothing.
      if (const auto stisknutoNa = std::exchange(verzePriStisku_, std::nullopt);
          !stisknutoNa || *stisknutoNa != s_->verzeObrazovky)
        return true;
      if (id != 0) {
        akce(id);
        return true;
      }
      // A release on an empty place closes the open menu. The main window is repainted too, since
      // both draw from the same state.
      s_->kresleniZavriNabidku();
      nakresli();
      if (h_.obnovHlavni) h_.obnovHlavni();
      return true;
    }
    default: return false;
  }
}

void Vytrzene::akce(int id) {
  switch (id) {
    case Minimalizovat: XIconifyWindow(d_, w_, DefaultScreen(d_)); break;
    case Maximalizovat: maximalizuj(!maximalizovano_); break;
    case Zavrit: x11::pozadejZavreni(d_, w_); break;
    default:
      if (h_.provedAkci) h_.provedAkci(id);
      nakresli();
      break;
  }
}

void Vytrzene::zapomenCiziFokus() {
  // A focus given before another question or screen came is not this one's.
  if (verzeFokusu_ == s_->verzeObrazovky) return;
  z_->kresleniNastavFokusVytrzenym(0, false);
  // Storing the version makes the reset happen once for each change, so a focus given afterwards
  // survives the next paint.
  verzeFokusu_ = s_->verzeObrazovky;
}

void Vytrzene::vezmiKlavesnici(Time cas) {
  // With a window manager the window is made active by it, yet the keyboard may stay with the
  // picture inside it. Without one, focus is ours to give.
  Window f = None;
  int vratit = 0;
  XGetInputFocus(d_, &f, &vratit);
  // The time of the press is passed instead of CurrentTime, so the server ignores the request if
  // the focus has changed since.
  if (f != w_ && (!spravce_ || klavesniceUvnitr(d_, w_) != None)) XSetInputFocus(d_, w_, RevertToParent, cas);
}

bool Vytrzene::klavesa(const XIDeviceEvent& e) {
  if (w_ == None || e.event != w_) return false;
  // Without a dispatcher the key is still claimed, it just does nothing.
  if (!h_.provedAkci) return true;
  // Level 0 gives the key's symbol without Shift, so Shift+Tab normally arrives as Tab and the
  // direction is read from the modifiers.
  const KeySym k = XkbKeycodeToKeysym(d_, static_cast<KeyCode>(e.detail), 0, 0);
  // The question outranks an open menu: while it shows, the menu gets neither Tab nor Escape.
  const bool otazka = otazka_ && otazka_->videt(), nabidka = !otazka && nabidkaVidet();
  zapomenCiziFokus();
  if (k == XK_Tab || k == XK_ISO_Left_Tab) {
    const bool zpet = k == XK_ISO_Left_Tab || (e.mods.effective & ShiftMask) != 0;
    // Tab is handled ahead of the repeat test, so holding it keeps walking through the controls.
    const int id = z_->kresleniDalsiFokusVytrzenym(z_->kresleniFokusVytrzeneho(), zpet, nabidka);
    if (nabidka) s_->kresleniOdhalPolozkuNabidky(id);
    z_->kresleniNastavFokusVytrzenym(id, true);
    nakresli();
    return true;
  }
  // A held key's repeats press nothing: it was pressed before what it would press could be seen.
  if (e.flags & XIKeyRepeat) return true;
  const int fokus = z_->kresleniFokusVytrzeneho();
  const bool stisk = k == XK_Return || k == XK_KP_Enter || k == XK_space;
  // A menu's row chosen or the menu closed: the focus goes back to what opened it.
  const int kotva = s_->kotvaNabidky;
  if (stisk && z_->kresleniMuzeFokusVytrzenym(fokus, nabidka)) {
    // The focus returns before the action runs, to an id copied earlier, because the action may
    // change the menu's state.
    if (nabidka) z_->kresleniNastavFokusVytrzenym(kotva, true);
    akce(fokus);
  } else if (otazka && (k == XK_Return || k == XK_KP_Enter)) {
    // With nothing pressable focused, Enter gives answer 0 and Escape answer 1. Space has no such
    // default.
    h_.provedAkci(idy::OtazkaSouboru(0));
  } else if (otazka && k == XK_Escape) {
    h_.provedAkci(idy::OtazkaSouboru(1));
  } else if (nabidka && k == XK_Escape) {
    z_->kresleniNastavFokusVytrzenym(kotva, true);
    s_->kresleniZavriNabidku();
    nakresli();
    if (h_.obnovHlavni) h_.obnovHlavni();
  }
  return true;
}

// The loop's timer of the detached window's clock (its timer 4, beside the main window's).
constexpr int CasovacVytrzeneho = 104;

std::unique_ptr<Vytrzene> vytrzeneHlavnihoOkna(HlavniOkno& o, HakyVytrzeneho h) {
  HlavniOkno* hl = &o;
  if (!h.obnovHlavni) h.obnovHlavni = [hl] { hl->obnov(); };
  if (!h.coJePodHlavnim) h.coJePodHlavnim = [hl](int x, int y) { return hl->zasahy().kresleniCoJePod(x, y); };
  auto ja = std::make_shared<Vytrzene*>(nullptr);  // the window the timer ticks, known once made
  // This replaces a clock hook set by the caller, unlike the two defaults above. The shared cell
  // is filled before the function returns, and the clock starts only in vytvor, so a tick finds
  // its window.
  h.hodiny = [hl, ja](bool zapnout) {
    if (!zapnout) hl->smycka().zrusCasovac(CasovacVytrzeneho);
    else hl->smycka().spustCasovac(CasovacVytrzeneho, std::chrono::seconds(1), true, [ja] { (*ja)->tik(); });
  };
  auto v = std::make_unique<Vytrzene>(o.displej(), o.spravceOken(), o.stav(), o.zasahy(), std::move(h));
  *ja = v.get();
  o.pridejObsluhu([w = v.get()](XEvent& e) { return w->udalost(e); });
  return v;
}

// The hooks refer to k and to the main window's state, so both must outlive the window. They need
// the window's scale before it exists, hence another shared cell, filled once the other overload
// has built it.
std::unique_ptr<Vytrzene> vytrzeneHlavnihoOkna(HlavniOkno& o, Kresleni& k, HakyVytrzeneho h) {
  StavKresleni* s = &o.stav();
  Zasahy* z = &o.zasahy();
  auto ja = std::make_shared<Vytrzene*>(nullptr);
  // The menu's rectangle is asked for outside painting, so this one pixel picture supplies a
  // surface to measure on. It is shared because std::function needs captures it can copy.
  auto mereni = std::make_shared<platno::Obraz>(1, 1);
  h.kresli = [s, z, &k](platno::Platno& p, int sirka, int vyska, float m) {
    k.kresleniKresliVytrzene(*s, *z, p, sirka, vyska, m);
  };
  h.obdelnikNabidky = [s, &k, ja, mereni]() -> std::optional<x11::Obdelnik> {
    const std::optional<ObdelnikOkna> r = k.kresleniObdelnikNabidkyVytrzene(*s, mereni->platno(), (*ja)->meritko());
    if (!r) return std::nullopt;
    return x11::Obdelnik{r->x, r->y, r->sirka, r->vyska};
  };
  h.kresliNabidku = [s, z, &k, ja](platno::Platno& p, int sirka, int vyska) {
    k.kresleniKresliOknoNabidkyVytrzene(*s, *z, p, sirka, vyska, (*ja)->meritko());
  };
  h.otazkaNadRelaci = [s] { return Kresleni::kresleniOtazkaNadRelaci(*s, true); };
  h.kresliOtazku = [s, z, &k, ja](platno::Platno& p, const x11::Obdelnik& kde) {
    const Vytrzene& v = **ja;
    k.kresleniKresliOknoOtazkyVytrzene(*s, *z, p, {kde.x, kde.y, kde.sirka, kde.vyska}, v.sirka(), v.vyska(),
                                       v.meritko());
  };
  auto v = vytrzeneHlavnihoOkna(o, std::move(h));
  *ja = v.get();
  return v;
}

OknaPilulky oknaPilulky(HlavniOkno& o, const Vytrzene& v) {
  return {.hlavni = o.okno(),
          .sirka = o.sirka(),
          .vyska = o.vyska(),
          .meritko = o.stav().kresleniMeritko(),
          .vytrzene = v.okno(),
          .sirkaVytrzene = v.sirka(),
          .vyskaVytrzene = v.vyska(),
          .meritkoVytrzene = v.meritko()};
}

void napojPilulku(HlavniOkno& o, Pilulka& p) {
  // Returning false lets the event travel on to the other handlers after the pill has seen it. The
  // pill is held by reference and must live as long as the handler.
  o.pridejObsluhu([&p](XEvent& e) {
    p.udalost(e);
    return false;
  });
}

}  // namespace okno
