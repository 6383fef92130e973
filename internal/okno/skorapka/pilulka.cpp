/*
 * Keeps a small rounded text window in the bottom right corner of the session area, as a child of
 * either the main window or the detached one. The place is computed apart from X calls, then
 * `umisti` applies it: hide, or change parent, resize, shape, paint and raise. Until `vytvor` has
 * succeeded, placing and events do nothing. The window follows its host, so it has to be moved out
 * before that host is destroyed.
 */
#include "okno/skorapka/pilulka.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <string>

#include "okno/skorapka/tvar_x11.hpp"
#include "x11/spojeni.hpp"

namespace okno {

platno::Pismo pismoPilulky(int vyska) { return {.rodina = "Cascadia Mono", .vyska = vyska, .vaha = 400}; }

MistoPilulky mistoPilulky(const StavKresleni& s, const OknaPilulky& o, std::string_view text,
                          const std::function<int(std::string_view, const platno::Pismo&)>& sirkaTextu) {
  MistoPilulky m;
  int sirka = 0, vyska = 0, hlavicka = 0;
  float meritko = 1;
  if (s.kresleniSouboryJeOtazka()) return m;  // the application's question covers the session area
  if (s.kresleniJeVytrzeno()) {
    if (o.vytrzene == None || s.kresleniJeVytrzenaSoubory() || text.empty()) return m;
    m.hostitel = o.vytrzene;
    sirka = o.sirkaVytrzene, vyska = o.vyskaVytrzene;
    meritko = o.meritkoVytrzene > 0 ? o.meritkoVytrzene : 1;
    // Rounded to the nearest pixel: 85 units at scale 1.5 are 127.5, so 128.
    hlavicka = static_cast<int>(VyskaHlavicky * meritko + 0.5f);
  } else {
    const bool relace =
        s.kresleniObrazovka() == obrazovka::Technik && s.kresleniAktivniZalozka() >= 0 && !s.kresleniJeZalozkaSouboru();
    if (!relace || text.empty()) return m;
    m.hostitel = o.hlavni;
    sirka = o.sirka, vyska = o.vyska;
    meritko = o.meritko > 0 ? o.meritko : 1;
    hlavicka = static_cast<int>(meritko * (s.kresleniJeCelaObrazovka() ? 44.0f : static_cast<float>(VyskaHlavicky)));
  }
  m.pismo = static_cast<int>(11 * meritko + 0.5f);
  const int relace = std::max(0, vyska - hlavicka);
  if (sirka <= 0 || relace <= 0) return m;
  m.vyska = static_cast<int>(26 * meritko);
  const int okraj = static_cast<int>(20 * meritko);
  // The text is drawn centred, so the 24 units leave 12 on either side.
  m.sirka = sirkaTextu(text, pismoPilulky(m.pismo)) + static_cast<int>(24 * meritko);
  m.x = sirka - m.sirka - okraj;
  // The header cancels out here and only decides whether any session area is left: a 300 px high
  // window at scale 1 gives 85 + 215 - 26 - 20 = 254.
  m.y = hlavicka + relace - m.vyska - okraj;
  m.videt = true;
  return m;
}

Pilulka::Pilulka(Display* d, zaklad::Log& log) : d_(d), log_(&log) {}

Pilulka::~Pilulka() {
  if (w_ == None) return;
  pustNahore(w_);
  XDestroyWindow(d_, w_);
  XFlush(d_);
}

bool Pilulka::vytvor(Window hlavni) {
  if (w_ != None) return true;
  x11::ZachytChyb past(d_);
  const Window w = XCreateSimpleWindow(d_, hlavni, 0, 0, 10, 10, 0, 0, 0);
  // Clicks fall through to the session view below: an empty input region.
  const XserverRegion prazdna = XFixesCreateRegion(d_, nullptr, 0);
  XFixesSetWindowShapeRegion(d_, w, ShapeInput, 0, 0, prazdna);
  XFixesDestroyRegion(d_, prazdna);
  // Xlib hands out the window id before the server answers, so the trapped error, not the id,
  // tells whether creation worked.
  const int chyba = past.kod();
  if (chyba != 0) {
    (*log_)("okno: pilulka s čísly relace nevznikla ({})", chyba);
    if (w != None) XDestroyWindow(d_, w);
    return false;
  }
  std::string jmeno = "vorlanex", trida = "VorlanexMetrika";
  XClassHint t{jmeno.data(), trida.data()};
  XSetClassHint(d_, w, &t);
  w_ = w;
  rodic_ = hlavni;
  drzNahore(w_);
  sledujPotomky(d_, hlavni);
  return true;
}

void Pilulka::skryj() {
  if (w_ != None && videt_) XUnmapWindow(d_, w_);
  videt_ = false;
}

void Pilulka::umisti(const StavKresleni& s, const OknaPilulky& o) {
  if (w_ == None) return;
  // One pixel is enough, as this picture only measures text and is never shown.
  static platno::Obraz meridlo(1, 1);
  const MistoPilulky m = mistoPilulky(
      s, o, text(), [](std::string_view t, const platno::Pismo& p) { return meridlo.platno().sirkaTextu(t, p); });
  if (!m.videt) {
    skryj();
    return;
  }
  if (m.hostitel != rodic_) {
    // Reparenting a mapped window would map it again at once in the new host, still with its old
    // size and picture.
    skryj();
    XReparentWindow(d_, w_, m.hostitel, m.x, m.y);
    rodic_ = m.hostitel;
    sledujPotomky(d_, rodic_);
  }
  XMoveResizeWindow(d_, w_, m.x, m.y, static_cast<unsigned>(m.sirka), static_cast<unsigned>(m.vyska));
  // A rounding as large as the height turns both ends into half circles.
  zaobli(d_, w_, m.sirka, m.vyska, m.vyska);
  namalujPozadi(d_, w_, m.sirka, m.vyska, [&](platno::Platno& p, int sirka, int vyska) {
    p.vypln({0, 0, sirka, vyska}, barvy_pilulky::Pozadi);
    p.text(text(), {0, 0, sirka, vyska}, pismoPilulky(m.pismo), barvy_pilulky::Text, platno::Zarovnani::NaStred);
  });
  XMapRaised(d_, w_);
  videt_ = true;
}

void Pilulka::udalost(const XEvent& e) {
  if (w_ != None && videt_ && sourozenecNahoru(e, rodic_)) XRaiseWindow(d_, w_);
}

// Call before destroying the detached window: X destroys children with their parent, which would
// leave `w_` naming a dead window. The pill stays hidden until the next `umisti`, which also
// replaces the 0, 0 position.
void Pilulka::vratHlavnimu(Window vytrzene, Window hlavni) {
  if (w_ == None || rodic_ != vytrzene) return;
  skryj();
  XReparentWindow(d_, w_, hlavni, 0, 0);
  rodic_ = hlavni;
}

}  // namespace okno
