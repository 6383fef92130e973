/*
 * Paints complete frames for the main window, the detached window and the small windows that hold
 * a menu or a question. Each path puts a scale and offset into the shared state, clears the canvas
 * untransformed and then draws in content units. The detached paths borrow the same state fields,
 * so they save the main window's layout, replace it, draw and put it back. A detached frame also
 * records its anchor, size and whether a menu is open; the detached menu's window relies on that
 * record, so the frame has to be painted first.
 */
#include "okno/obrazovky/kresleni.hpp"

#include <fmt/format.h>

#include "okno/obrazovky/panel_relace.hpp"
#include "okno/obrazovky/prvky/otazka.hpp"
#include "okno/obrazovky/vytrzene.hpp"

namespace okno {

// Numbers outside the table are ignored. The painter stored under 0 also serves each screen that
// has none of its own.
void Kresleni::nastavMalire(int obrazovka, Malir m) {
  if (obrazovka >= 0 && obrazovka < static_cast<int>(malire_.size())) malire_[obrazovka] = std::move(m);
}

// A technician's content grows with the window: 1200 pixels at 144 DPI give scale 1.5 and 800
// units. A customer's content has a fixed size, scaled to fit and centred. Painters and hit
// testing read these fields, so they have to be set before anything is drawn.
void Kresleni::kresleniSpocitejMeritko(StavKresleni& s, float w, float h) {
  const bool technik = s.kresleniJeTechnik();
  if (technik) {
    s.meritko = s.dpi != 0 ? static_cast<float>(s.dpi) / 96 : 1;
    s.posunX = s.posunY = 0;
    s.sirkaObsahu = w / s.meritko;
    s.vyskaObsahu = h / s.meritko;
  } else {
    // The smaller ratio lets the whole content fit both ways.
    float m = std::min(w / SirkaZakaznika, h / VyskaZakaznika);
    // Written as a negation so that NaN is caught along with zero and negative values; a later
    // division by the scale then stays defined.
    if (!(m > 0)) m = 1;
    s.meritko = m;
    s.posunX = (w - SirkaZakaznika * m) / 2;
    s.posunY = (h - VyskaZakaznika * m) / 2;
    s.sirkaObsahu = SirkaZakaznika;
    s.vyskaObsahu = VyskaZakaznika;
  }
  // Each role remembers the size it last logged, so repainting at an unchanged size adds no
  // further line.
  auto& naposledy = zalogovano_[technik ? 0 : 1];
  if (naposledy[0] == w && naposledy[1] == h) return;
  naposledy = {w, h};
  if (log_)
    log_(fmt::format(
        "kreslení ({}): plátno {:.0f}x{:.0f} px, obsah {:.0f}x{:.0f} bodů, DPI {}, měřítko {:.3f}, "
        "posun {:.0f}/{:.0f}",
        technik ? "technik" : "zákazník", w, h, s.sirkaObsahu, s.vyskaObsahu, s.dpi, s.meritko, s.posunX, s.posunY));
}

void Kresleni::kresleniKresli(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h) {
  kresleniSpocitejMeritko(s, static_cast<float>(w), static_cast<float>(h));
  s.kreslimVytrzene = false;
  Snimek k{s, z, p};
  p.transformace(1, 0, 0);
  p.vymaz(rgb(k.barva(Role::Pozadi)));
  // The areas of the last frame go before the painters register new ones, otherwise controls no
  // longer shown would still answer.
  z.zacniKresleni();
  p.transformace(s.meritko, s.posunX, s.posunY);
  const int n = s.obrazovka;
  // A number out of range or a screen without a painter falls back to painter 0. That one may be
  // unset too, and then only the menu and the tooltip are drawn.
  const Malir& m = n >= 0 && n < static_cast<int>(malire_.size()) && malire_[n] ? malire_[n] : malire_[0];
  if (m) {
    p.uloz();
    m(k);
    p.obnov();
    // Sets the layout again so that the menu and the tooltip do not depend on what the painter did
    // to the transformation. They come last in order to lie over the screen.
    p.transformace(s.meritko, s.posunX, s.posunY);
  }
  kresliNabidku(k);
  kresliBublinu(k);
}

// The first tooltip of the frame whose rectangle holds the mouse, above or below its element.
void Kresleni::kresliBublinu(Snimek& k) {
  const StavKresleni& s = k.s;
  for (int i = 0; i < std::min(k.z.bublin, MaxBublin); ++i) {
    const Bublina& b = k.z.bubliny[i];
    const Obdelnik& o = b.obdelnik;
    if (!(s.mysX >= o.vlevo && s.mysX <= o.vpravo && s.mysY >= o.nahore && s.mysY <= o.dole)) continue;
    const float w = k.p.zmer(b.text.pohled(), format(slot::Text12)) + 24;
    // Centres the tooltip on its element, at least 8 from the left edge. An element from 100 to
    // 140 with a tooltip 90 wide gives 120 − 45 = 75. The right edge is checked afterwards and so
    // has the last word.
    float x = std::max(8.0f, o.vlevo + (o.vpravo - o.vlevo) / 2 - w / 2);
    if (x + w > s.sirkaObsahu - 8) x = s.sirkaObsahu - 8 - w;
    // 36 is the height of 30 plus a gap of 6. An element whose top is at 40 would give 4, which is
    // under 8, so its tooltip goes below instead.
    float y = o.nahore - 36;
    if (y < 8) y = o.dole + 6;
    const Obdelnik r{x, y, x + w, y + 30};
    k.p.vyplnObd(obd(r), 8, rgb(k.barva(Role::Plocha)));
    k.p.obrysObd(obd(r), 8, 1, rgb(k.barva(Role::Cara)));
    kresliText(k, b.text.pohled(), slot::Text12, r, k.barva(Role::DruhotnyText), platno::Zarovnani::NaStred);
    return;
  }
}

namespace {

// The detached window's layout: its own scale and size, no offset.
void rozvrhniVytrzene(StavKresleni& s, int w, int h, float meritko) {
  s.meritko = meritko > 0 ? meritko : 1;
  s.posunX = s.posunY = 0;
  s.sirkaObsahu = static_cast<float>(w) / s.meritko;
  s.vyskaObsahu = static_cast<float>(h) / s.meritko;
  s.kreslimVytrzene = true;
}

}  // namespace

// The values are positional, so their order has to match the fields of Rozvrzeni. A field that a
// detached layout changes must be both saved here and restored in obnov, or it leaks into the main
// window.
Kresleni::Rozvrzeni Kresleni::uloz(const StavKresleni& s) {
  return {s.meritko, s.posunX, s.posunY, s.sirkaObsahu, s.vyskaObsahu, s.obdelnikKotvy, s.kreslimVytrzene};
}

void Kresleni::obnov(StavKresleni& s, const Rozvrzeni& r) {
  s.meritko = r.meritko, s.posunX = r.posunX, s.posunY = r.posunY;
  s.sirkaObsahu = r.sirkaObsahu, s.vyskaObsahu = r.vyskaObsahu;
  s.obdelnikKotvy = r.kotva;
  s.kreslimVytrzene = r.vytrzene;
}

void Kresleni::kresleniKresliVytrzene(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h, float meritko) {
  // An empty window is left before the state or the hit areas are touched.
  if (w <= 0 || h <= 0) return;
  const Rozvrzeni ulozene = uloz(s);
  rozvrhniVytrzene(s, w, h, meritko);
  z.zacniKresleni();
  Snimek k{s, z, p};
  // A new back buffer holds no earlier frame, so the detached window is cleared like the others.
  p.transformace(1, 0, 0);
  p.vymaz(rgb(k.barva(Role::Pozadi)));
  p.transformace(s.meritko, 0, 0);
  if (vytrzene_) {
    p.uloz();
    vytrzene_(k);
    p.obnov();
  }
  // Kept for the menu's own window, which is measured and painted in separate calls without this
  // frame being drawn again.
  vytrzena_.kotva = s.obdelnikKotvy;
  vytrzena_.sirkaObsahu = s.sirkaObsahu;
  vytrzena_.vyskaObsahu = s.vyskaObsahu;
  vytrzena_.nabidka = jeNabidka(s);
  // An anchor drawn here stays where it was drawn, as one drawn in the main window would.
  const Obdelnik kotva = s.obdelnikKotvy;
  obnov(s, ulozene);
  s.obdelnikKotvy = kotva;
}

// Brings back the layout of the last detached frame. It overwrites the main window's values, so
// callers save them first and restore them afterwards.
void Kresleni::nastavVytrzene(StavKresleni& s, float m) const {
  s.obdelnikKotvy = vytrzena_.kotva;
  s.sirkaObsahu = vytrzena_.sirkaObsahu;
  s.vyskaObsahu = vytrzena_.vyskaObsahu;
  s.meritko = m > 0 ? m : 1;
  s.posunX = s.posunY = 0;
  s.kreslimVytrzene = true;
}

void Kresleni::kresliOknoNabidky(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h) {
  if (w <= 0 || h <= 0 || !jeNabidka(s)) return;
  Snimek k{s, z, p, false};
  const GeometrieNabidky g = kresleniRozmerNabidky(s, p);
  const float m = s.kresleniMeritko();
  p.transformace(1, 0, 0);
  p.vymaz(rgb(k.barva(Role::Pozadi)));
  // Moves the menu's top left corner to the window's origin. The corner is in content units and is
  // therefore multiplied by the scale: 200 at scale 1.5 shifts by −300 pixels.
  p.transformace(m, -g.obdelnik.vlevo * m, -g.obdelnik.nahore * m);
  kresliNabidku(k);
}

void Kresleni::kresleniKresliOknoNabidky(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h) {
  kresliOknoNabidky(s, z, p, w, h);
}

void Kresleni::kresleniKresliOknoNabidkyVytrzene(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h,
                                                 float meritko) {
  if (!vytrzena_.nabidka) return;
  const Rozvrzeni ulozene = uloz(s);
  nastavVytrzene(s, meritko);
  kresliOknoNabidky(s, z, p, w, h);
  obnov(s, ulozene);
}

std::optional<ObdelnikOkna> Kresleni::kresleniObdelnikNabidkyVytrzene(StavKresleni& s, platno::Platno& mereni,
                                                                      float meritko) {
  if (!vytrzena_.nabidka) return std::nullopt;
  const Rozvrzeni ulozene = uloz(s);
  nastavVytrzene(s, meritko);
  // Worked out while the detached layout is in place and held in a local, so the main layout is
  // back before the result is returned.
  const auto o = kresleniObdelnikNabidky(s, mereni);
  obnov(s, ulozene);
  return o;
}

// A detached window qualifies unless it shows files. The main window needs the technician's screen
// and a valid active tab that is not a files tab; the range check comes before the tab is looked
// up by its index.
bool Kresleni::kresleniOtazkaNadRelaci(const StavKresleni& s, bool vytrzene) {
  if (!s.kresleniSouboryJeOtazka()) return false;
  if (vytrzene) return !s.kresleniJeVytrzenaSoubory();
  const int i = s.aktivniZalozka;
  return s.obrazovka == obrazovka::Technik && i >= 0 && i < s.pocetZalozek && !s.kresleniJeZalozkaSouboruI(i);
}

// The same question the frame drew, over the background the frame has under the video, through the
// frame's layout moved to the window's corner.
void Kresleni::kresliOknoOtazky(StavKresleni& s, Zasahy& z, platno::Platno& p, const ObdelnikOkna& kde) {
  Snimek k{s, z, p, false};
  p.transformace(1, 0, 0);
  p.vymaz(rgb(k.barva(Role::Pozadi)));
  const float m = s.kresleniMeritko();
  // `kde` is in pixels already, so it is subtracted without scaling. Each point of the question
  // then falls where the full frame has it, seen through the smaller window.
  p.transformace(m, s.posunX - static_cast<float>(kde.x), s.posunY - static_cast<float>(kde.y));
  kresliOtazku(k, s.sirkaObsahu, s.vyskaObsahu, spodekPaneluRelace(s));
  if (s.kreslimVytrzene) kresliFokusVytrzeneho(k);
}

void Kresleni::kresleniKresliOknoOtazky(StavKresleni& s, Zasahy& z, platno::Platno& p, const ObdelnikOkna& kde) {
  if (kde.sirka <= 0 || kde.vyska <= 0 || !kresleniOtazkaNadRelaci(s, false)) return;
  kresliOknoOtazky(s, z, p, kde);
}

void Kresleni::kresleniKresliOknoOtazkyVytrzene(StavKresleni& s, Zasahy& z, platno::Platno& p, const ObdelnikOkna& kde,
                                                int w, int h, float meritko) {
  if (w <= 0 || h <= 0 || kde.sirka <= 0 || kde.vyska <= 0 || !kresleniOtazkaNadRelaci(s, true)) return;
  const Rozvrzeni ulozene = uloz(s);
  // The layout comes from the whole detached window's w and h and not from the size of `kde`,
  // otherwise the question would be placed differently than in the frame.
  rozvrhniVytrzene(s, w, h, meritko);
  kresliOknoOtazky(s, z, p, kde);
  obnov(s, ulozene);
}

}  // namespace okno
