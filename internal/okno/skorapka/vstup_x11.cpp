/*
 * Turns XInput2 events of one X window into calls on the window's input object, and sets the
 * window-manager hints, states and cursors that go with them. An event enters through udalost,
 * which fetches its data and hands it to the button, key or motion code; an edit field, when
 * connected, is offered keys and left presses before the rest. A left press outside the client
 * area ends in a request to the window manager or, on a caption double click, in a maximise
 * toggle. Both that toggle and the cursor choice read the states from the window's property. The
 * last constructor builds the chain and hooks it into the window.
 */
#include "okno/skorapka/vstup_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <vector>

#include "x11/atomy.hpp"
#include "x11/klavesy.hpp"
#include "x11/vstup.hpp"

namespace okno {

// ---- _NET_WM_STATE

StavyOkna::StavyOkna(Display* d, Window okno, bool spravceOken) : d_(d), okno_(okno), spravce_(spravceOken) {
  x11::atomy(d, {{"_NET_WM_STATE", &netState_},
                 {"_NET_WM_STATE_MAXIMIZED_VERT", &maxV_},
                 {"_NET_WM_STATE_MAXIMIZED_HORZ", &maxH_},
                 {"_NET_WM_STATE_FULLSCREEN", &cela_},
                 {"_NET_WM_STATE_ABOVE", &nahore_},
                 {"_NET_WM_STATE_DEMANDS_ATTENTION", &pozornost_}});
}

// Reads the property anew on each call and keeps no copy, so a change made by the manager is seen.
// Maximised needs both atoms: a window stretched only vertically does not count.
bool StavyOkna::ma(StavOkna stav) const {
  const std::vector<Atom> v = x11::vlastnost32(d_, okno_, netState_, XA_ATOM, 64);
  auto je = [&](Atom a) { return std::ranges::find(v, a) != v.end(); };
  switch (stav) {
    case StavOkna::Maximalizovano: return je(maxV_) && je(maxH_);
    case StavOkna::CelaObrazovka: return je(cela_);
    case StavOkna::Navrchu: return je(nahore_);
    case StavOkna::Pozornost: return je(pozornost_);
  }
  return false;
}

// Either asks the manager and returns at once, or edits the property here. After asking, ma() may
// still give the old state until the manager has answered.
void StavyOkna::nastav(StavOkna stav, bool zapnout) {
  // Maximised is the one state made of two atoms. The others pad the second place with None, which
  // is 0 in the client message and is skipped when the property is edited below.
  const std::array<Atom, 2> atomy = stav == StavOkna::Maximalizovano  ? std::array{maxV_, maxH_}
                                    : stav == StavOkna::CelaObrazovka ? std::array{cela_, Atom{None}}
                                    : stav == StavOkna::Navrchu       ? std::array{nahore_, Atom{None}}
                                                                      : std::array{pozornost_, Atom{None}};
  XWindowAttributes a{};
  // A failed query counts as not mapped. Before mapping there is no manager's answer to wait for:
  // the property is written directly, and a manager reads it when the window is mapped.
  const bool namapovano = XGetWindowAttributes(d_, okno_, &a) && a.map_state != IsUnmapped;
  if (spravce_ && namapovano) {
    // The manager owns the property of a mapped window: it is asked, and answers by setting it.
    // _NET_WM_STATE_ADD or _REMOVE; the last 1: an application asks.
    x11::posliSpravci(d_, okno_, netState_,
                      {zapnout ? 1 : 0, static_cast<long>(atomy[0]), static_cast<long>(atomy[1]), 1});
    XFlush(d_);
    return;
  }
  // Without a change nothing is written, and the geometry code below does not run a second time
  // for the same state.
  if (ma(stav) == zapnout) return;
  std::vector<Atom> v = x11::vlastnost32(d_, okno_, netState_, XA_ATOM, 64);
  for (Atom s : atomy) {
    if (s == None) continue;
    // Erasing before adding keeps an atom from standing twice, for example when one of the two
    // maximised atoms was already there. Atoms of other states stay in the list.
    std::erase(v, s);
    if (zapnout) v.push_back(s);
  }
  // For format 32 Xlib expects an array of longs, whatever their size in memory; Atom is an
  // unsigned long, so the vector's data fits as it is.
  XChangeProperty(d_, okno_, netState_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(v.data()),
                  static_cast<int>(v.size()));
  if (!spravce_) nastavGeometrii(stav, zapnout);
  XFlush(d_);
}

// Does the manager's part on a bare server. It must run after the property is written, because
// ma() below has to give the new states, not the old ones.
void StavyOkna::nastavGeometrii(StavOkna stav, bool zapnout) {
  if (stav == StavOkna::Navrchu && zapnout) XRaiseWindow(d_, okno_);
  if (stav != StavOkna::Maximalizovano && stav != StavOkna::CelaObrazovka) return;
  const Window koren = DefaultRootWindow(d_);
  // Both states are read, not just the one that changed: leaving full screen may have to fall back
  // to maximised and not to the saved geometry.
  const bool cela = ma(StavOkna::CelaObrazovka), max = ma(StavOkna::Maximalizovano);
  // Saved only on leaving the normal geometry. From 600 × 400 at (10, 20), maximise saves that;
  // full screen on top of it saves nothing more; ending full screen goes back to the work area,
  // and ending maximised restores 600 × 400 at (10, 20).
  if ((cela || max) && !predtim_) {
    Window k, dite;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, okraj = 0, hloubka = 0;
    XGetGeometry(d_, okno_, &k, &x, &y, &w, &h, &okraj, &hloubka);
    // XGetGeometry gives a position relative to the parent; this replaces it with the window's
    // origin in root coordinates.
    XTranslateCoordinates(d_, okno_, koren, 0, 0, &x, &y, &dite);
    predtim_ = XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                          static_cast<unsigned short>(h)};
  }
  const int obrazovka = DefaultScreen(d_);
  const x11::Obdelnik celaPlocha{0, 0, DisplayWidth(d_, obrazovka), DisplayHeight(d_, obrazovka)};
  // Full screen is tested first, so it wins when both states are set.
  if (cela) {
    XMoveResizeWindow(d_, okno_, 0, 0, celaPlocha.sirka, celaPlocha.vyska);
    XRaiseWindow(d_, okno_);
  } else if (max) {
    // Without a published work area the maximised window takes the whole screen.
    const x11::Obdelnik p = x11::pracovniPlocha(d_, koren).value_or(celaPlocha);
    XMoveResizeWindow(d_, okno_, p.x, p.y, p.sirka, p.vyska);
  } else if (predtim_) {
    XMoveResizeWindow(d_, okno_, predtim_->x, predtim_->y, predtim_->width, predtim_->height);
    // Emptied so that the next maximise saves the geometry of that moment.
    predtim_.reset();
  }
}

// ---- _NET_WM_MOVERESIZE

int smerPresunu(Okraj o) {
  switch (o) {
    case Okraj::VlevoNahore: return 0;
    case Okraj::Nahore: return 1;
    case Okraj::VpravoNahore: return 2;
    case Okraj::Vpravo: return 3;
    case Okraj::VpravoDole: return 4;
    case Okraj::Dole: return 5;
    case Okraj::VlevoDole: return 6;
    case Okraj::Vlevo: return 7;
    case Okraj::Titulek: return 8;
    case Okraj::Klient: break;
  }
  return -1;
}

void pozadejPresun(Display* d, Window okno, Okraj o, int xKoren, int yKoren, int tlacitko, int zarizeni) {
  const int smer = smerPresunu(o);
  // Leaves before the ungrab, so a press in the client area keeps its grab.
  if (smer < 0) return;
  // The press grabbed the pointer for us; the manager needs it.
  XIUngrabDevice(d, zarizeni, CurrentTime);
  XUngrabPointer(d, CurrentTime);
  // The last 1: an application asks.
  x11::posliSpravci(d, okno, XInternAtom(d, "_NET_WM_MOVERESIZE", False), {xKoren, yKoren, smer, tlacitko, 1});
  XFlush(d);
}

// ---- the console's frame

void ramKonzole(Display* d, Window okno, bool konzole, float meritko) {
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  // Only the decorations hint is taken back; the size hints are not touched on this path.
  if (!konzole) {
    XDeleteProperty(d, okno, motif);
    XFlush(d);
    return;
  }
  // flags: decorations given; decorations: none.
  const long hinty[5] = {2, 0, 0, 0, 0};
  // The hints are longs because Xlib takes format 32 data that way; the 5 counts elements, not
  // bytes.
  XChangeProperty(d, okno, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hinty), 5);
  const Velikost v = nejmensiKonzole(meritko);
  XSizeHints* h = XAllocSizeHints();
  // Only the minimum is flagged, so the other fields are ignored. At a scale of 1.5 the minimum of
  // 1000 × 700 becomes 1500 × 1050.
  h->flags = PMinSize;
  h->min_width = v.sirka;
  h->min_height = v.vyska;
  XSetWMNormalHints(d, okno, h);
  XFree(h);
  XFlush(d);
}

// ---- cursors

Kurzory::Kurzory(Display* d) : d_(d) {
  druhy_ = {XCreateFontCursor(d, XC_left_ptr), XCreateFontCursor(d, XC_hand2), XCreateFontCursor(d, XC_xterm)};
  // The slot is the enum's own value, so a new Okraj value has to stay within the array's ten
  // places. Klient and Titulek get no cursor here and stay None, which the destructor skips.
  auto k = [&](Okraj o, unsigned tvar) { okraje_[static_cast<int>(o)] = XCreateFontCursor(d, tvar); };
  k(Okraj::Vlevo, XC_left_side);
  k(Okraj::Vpravo, XC_right_side);
  k(Okraj::Nahore, XC_top_side);
  k(Okraj::Dole, XC_bottom_side);
  k(Okraj::VlevoNahore, XC_top_left_corner);
  k(Okraj::VpravoNahore, XC_top_right_corner);
  k(Okraj::VlevoDole, XC_bottom_left_corner);
  k(Okraj::VpravoDole, XC_bottom_right_corner);
}

Kurzory::~Kurzory() {
  for (Cursor c : druhy_) XFreeCursor(d_, c);
  for (Cursor c : okraje_)
    if (c != None) XFreeCursor(d_, c);
}

Cursor Kurzory::pro(Okraj okraj, int druh) const {
  if (okraj == Okraj::Titulek) return druhy_[0];
  if (okraj != Okraj::Klient) return okraje_[static_cast<int>(okraj)];
  // A kind out of range is pulled to the nearest one: -1 gives the arrow, 7 the text beam.
  return druhy_[std::clamp(druh, 0, 2)];
}

// ---- XInput2 events

VstupX11::VstupX11(Display* d, Window okno, VstupOkna& vstup, const Zasahy& zasahy, StavyOkna& stavy)
    : d_(d), okno_(okno), vstup_(vstup), zasahy_(zasahy), stavy_(stavy), kurzory_(d) {
  int udalost = 0, chyba = 0, hlavni = 2, vedlejsi = 2;
  if (!XQueryExtension(d, "XInputExtension", &opcode_, &udalost, &chyba) ||
      XIQueryVersion(d, &hlavni, &vedlejsi) != Success) {
    // The first query may already have filled in the opcode, so it is put back to -1, the mark by
    // which funguje() and udalost() know there is no XInput2.
    opcode_ = -1;
    return;
  }
  unsigned char maska[XIMaskLen(XI_LASTEVENT)] = {};
  for (int u : {XI_ButtonPress, XI_ButtonRelease, XI_Motion, XI_KeyPress, XI_Leave}) XISetMask(maska, u);
  // Master devices only: listening to the slaves too would bring the same press more than once.
  // The physical device is still known from the event's sourceid.
  XIEventMask m{XIAllMasterDevices, sizeof maska, maska};
  XISelectEvents(d, okno, &m, 1);
  XFlush(d);
}

UdalostMysi VstupX11::zaznam(const XIDeviceEvent& e, bool sZdrojem) const {
  const int mody = e.mods.effective;
  // Coordinates come with fractions, which the cast drops: 150.7 becomes 150. Without sZdrojem the
  // source device is not looked up and vlozena stays false, so it says nothing about a motion.
  return {.x = static_cast<int>(e.event_x),
          .y = static_cast<int>(e.event_y),
          .vlozena = sZdrojem && x11::JeVstrknuta(d_, e.sourceid),
          .mod = {.ctrl = (mody & ControlMask) != 0, .shift = (mody & ShiftMask) != 0, .alt = (mody & Mod1Mask) != 0},
          .cas = static_cast<std::uint32_t>(e.time)};
}

namespace {
struct Rozmer {
  int sirka = 0, vyska = 0;
};
Rozmer rozmer(Display* d, Window okno) {
  Window k;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, okraj = 0, hloubka = 0;
  if (!XGetGeometry(d, okno, &k, &x, &y, &w, &h, &okraj, &hloubka)) return {};
  return {static_cast<int>(w), static_cast<int>(h)};
}
}  // namespace

void VstupX11::tlacitko(const XIDeviceEvent& e, bool stisk) {
  const UdalostMysi u = zaznam(e, true);
  switch (e.detail) {
    case 1:
      if (!stisk) {
        // A release goes to the field and then to the window too, whichever of them took the
        // press.
        if (pole_) pole_->pusteni();
        return vstup_.uvolneni(u);
      }
      // Under a question the fields are covered: the press is the question's.
      if (pole_ && !vstup_.podOtazkou() && pole_->stisk(u.x, u.y, u.mod.shift, static_cast<Time>(e.time)))
        return vstup_.stiskPole();
      {
        const Rozmer r = rozmer(d_, okno_);
        const Okraj o = vstup_.okraj(u.x, u.y, r.sirka, r.vyska, stavy_.ma(StavOkna::Maximalizovano));
        if (o == Okraj::Klient) return vstup_.stisk(u);
        // The double click is checked only on the caption, and when it hits, no move is started.
        // Otherwise the press goes to the manager with root coordinates.
        if (o == Okraj::Titulek && vstup_.dvojklikTitulku(u)) return stavy_.prepniMaximalizaci();
        pozadejPresun(d_, okno_, o, static_cast<int>(e.root_x), static_cast<int>(e.root_y), 1, e.deviceid);
      }
      return;
    case 3:
      if (!stisk) vstup_.pravaUvolneni(u);
      return;
    case 4:
    case 5:
      // A notch each way; the release of a wheel "button" means nothing.
      if (stisk) vstup_.kolecko(u, e.detail == 4 ? 120 : -120);
      return;
    default: return;
  }
}

void VstupX11::klavesa(const XIDeviceEvent& e) {
  const bool opakovana = (e.flags & XIKeyRepeat) != 0;
  // A focused field takes its keys before the window's rules, the rest go on; under a question
  // every key is the question's.
  if (pole_ && !vstup_.podOtazkou() &&
      pole_->klavesa(static_cast<unsigned>(e.detail), static_cast<unsigned>(e.mods.base),
                     static_cast<unsigned>(e.mods.latched), static_cast<unsigned>(e.mods.locked), e.group.effective)) {
    return;
  }
  // XLookupString takes a core event, so one is built from the XInput2 fields. Shift (1) in the
  // second group (1) gives the state 1 | 1 << 13 = 8193.
  XKeyEvent k{};
  k.type = KeyPress;
  k.display = d_;
  k.window = okno_;
  k.keycode = static_cast<unsigned>(e.detail);
  // The group rides in bits 13 and 14 of the state, as XKB puts it into core events.
  k.state = static_cast<unsigned>(e.mods.effective) | (static_cast<unsigned>(e.group.effective & 3) << 13);
  KeySym ks = NoSymbol;
  char buf[16];
  // Only the keysym is used; the text in buf is not.
  XLookupString(&k, buf, sizeof buf, &ks, nullptr);
  const UdalostMysi m = zaznam(e, true);
  UdalostKlavesy u{.klavesa = static_cast<std::int32_t>(x11::virtualniKlavesaX(k.keycode, ks)),
                   .znak = 0,
                   .vlozena = m.vlozena,
                   .mod = m.mod,
                   .opakovana = opakovana};
  // With Ctrl or Alt a key types nothing (their control characters mean nothing here).
  if (!u.mod.ctrl && !u.mod.alt) u.znak = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks));
  // Sent even when the key has no character: znak is then 0 and klavesa alone tells which key it
  // was.
  vstup_.klavesa(u);
}

void VstupX11::ukazKurzor(const XIDeviceEvent& e) {
  const Rozmer r = rozmer(d_, okno_);
  const int x = static_cast<int>(e.event_x), y = static_cast<int>(e.event_y);
  // Tried first as not maximised, so the property is read only when the pointer is on a resize
  // band, not on each motion. For the caption the answer would not matter: its cursor is the arrow
  // either way.
  Okraj o = vstup_.okraj(x, y, r.sirka, r.vyska, false);
  if (o != Okraj::Klient && o != Okraj::Titulek && stavy_.ma(StavOkna::Maximalizovano))
    o = vstup_.okraj(x, y, r.sirka, r.vyska, true);
  const Cursor c = kurzory_.pro(o, Zasahy::kresleniDruhKurzoru(zasahy_.najeto()));
  // The last cursor is remembered so that moving within one area sends no request.
  if (c == kurzor_) return;
  kurzor_ = c;
  XDefineCursor(d_, okno_, c);
}

bool VstupX11::udalost(XEvent& e) {
  // A changed layout: the key table reads the new one (others may want the event too).
  if (e.type == MappingNotify) {
    // XLookupString works from Xlib's own copy of the key table, which stays old until this call.
    XRefreshKeyboardMapping(&e.xmapping);
    return false;
  }
  if (opcode_ < 0 || e.type != GenericEvent || e.xcookie.extension != opcode_) return false;
  // False with data present means the data was fetched before this call: it may be read here, but
  // is not ours to free.
  const bool nase = XGetEventData(d_, &e.xcookie);
  if (!e.xcookie.data) return false;
  bool vzato = false;
  if (e.xcookie.evtype == XI_Leave) {
    // Leave events have a layout of their own, with the mode field, so they must not be read as
    // XIDeviceEvent.
    const auto* l = static_cast<const XILeaveEvent*>(e.xcookie.data);
    vzato = l->event == okno_;
    // A leave while the button holds the pointer (a grab) is no leave yet.
    if (vzato && l->mode == XINotifyNormal) vstup_.opusteni();
  } else {
    const auto* u = static_cast<const XIDeviceEvent*>(e.xcookie.data);
    vzato = u->event == okno_;
    if (!vzato && e.xcookie.evtype == XI_KeyPress && jinde_) vzato = jinde_(*u);
    else if (vzato) {
      switch (e.xcookie.evtype) {
        case XI_ButtonPress: tlacitko(*u, true); break;
        case XI_ButtonRelease: tlacitko(*u, false); break;
        case XI_KeyPress: klavesa(*u); break;
        case XI_Motion: {
          // The mask has one bit per button number, bit 1 being the left one; its length is
          // checked before the first byte is read.
          const bool leve = u->buttons.mask_len > 0 && XIMaskIsSet(u->buttons.mask, 1);
          if (leve && pole_ && !vstup_.podOtazkou()) pole_->tah(static_cast<int>(u->event_x));
          vstup_.pohyb(zaznam(*u, false), leve);
          // After pohyb, so that the cursor is chosen from what the pointer is over now.
          ukazKurzor(*u);
          break;
        }
        default: break;
      }
    }
  }
  // The handlers above read straight from this data, so it is freed only after them; a return
  // added in between would leak it.
  if (nase) XFreeEventData(d_, &e.xcookie);
  return vzato;
}

// ---- the whole path

VstupHlavnihoOkna::VstupHlavnihoOkna(HlavniOkno& okno, HodnotySkorapky& hodnoty, SkorapkaAkci& skorapka,
                                     StavyOkna& stavy)
    : dispecer_(okno.stav(), okno.zasahy(), hodnoty, skorapka),
      vstup_(okno.stav(), okno.zasahy(), skorapka, dispecer_),
      stavy_(stavy),
      x_(okno.displej(), okno.okno(), vstup_, okno.zasahy(), stavy_) {
  // Hooked in last, when all members exist. The handler holds `this`, so the object must stay in
  // place as long as the window can deliver events.
  okno.pridejObsluhu([this](XEvent& e) { return x_.udalost(e); });
}

}  // namespace okno
