/*
 * Lays out the open drop-down menu beside its anchor, draws its rows and tells where it lies in
 * window pixels. The painter and the pixel query share one geometry function, so they agree as
 * long as they measure text alike. The anchor rectangle comes from the state and must be written
 * before the menu is laid out, as the filter chip does while it is open. The painter stores the
 * corrected scroll position back in the state and records a rectangle for each row it shows.
 */
#include "okno/obrazovky/prvky/nabidka.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace okno {

namespace {

constexpr float VyskaRadku = 30, OkrajNabidky = 6, SirkaMin = 200, SirkaMax = 360, OdstupOdOkraje = 12;

// Whatever count the state holds, the loops over the items stay within MaxRadkuNabidky.
int radku(const StavKresleni& s) { return std::clamp(s.pocetPolozekNabidky, 0, MaxRadkuNabidky); }

std::int32_t zaokrouhli(float v) { return static_cast<std::int32_t>(v + 0.5f); }

// The status glyph at the start of a row text and the length of it with its space; 0 without one.
std::pair<std::optional<Role>, std::size_t> priznak(std::string_view text) {
  const std::size_t mezera = text.find(' ');
  if (mezera == std::string_view::npos || mezera == 0) return {std::nullopt, 0};
  // Lengths are in bytes: "●" takes 3 in UTF-8, so the result is 4 with its space. An ordinary
  // first word is not a known glyph and leaves the text whole.
  const std::optional<Role> r = rolePriznaku(text.substr(0, mezera));
  return {r, r ? mezera + 1 : 0};
}

}  // namespace

std::optional<Role> rolePriznaku(std::string_view znak) {
  static constexpr std::array<std::pair<std::string_view, Role>, 7> Znaky{{
      {"●", Role::Uspech},
      {"✓", Role::Uspech},
      {"◐", Role::Varovani},
      {"⚠", Role::Pozor},
      {"✕", Role::Chyba},
      {"○", Role::TlumenyText},
      {"◑", Role::TlumenyText},
  }};
  for (const auto& [z, r] : Znaky)
    if (z == znak) return r;
  return std::nullopt;
}

bool jeNabidka(const StavKresleni& s) { return s.kotvaNabidky != 0 && radku(s) > 0; }

GeometrieNabidky kresleniRozmerNabidky(const StavKresleni& s, platno::Platno& mereni) {
  GeometrieNabidky g;
  const int n = radku(s);
  for (int i = 0; i < n; ++i)
    if (!s.polozkyNabidky[i].napoveda.prazdny()) g.sloupecNapovedy = 44;
  float w = SirkaMin;
  for (int i = 0; i < n; ++i) {
    // Around the text go 2 × 6 of margin, 28 for the check mark, the hint column and 6 for the gap
    // after a glyph: a text of 200 needs 246, or 290 with hints.
    const float potreba =
        mereni.zmer(s.polozkyNabidky[i].text.pohled(), format(slot::Text14)) + 12 + 28 + g.sloupecNapovedy + 6;
    if (potreba > w) w = std::min(potreba, SirkaMax);
  }
  const Obdelnik& kotva = s.obdelnikKotvy;
  const auto vyskaPro = [](int radku) { return static_cast<float>(radku) * VyskaRadku + 2 * OkrajNabidky; };
  g.viditelnych = n;
  float h = vyskaPro(n);
  float nahore = s.nabidkaNahoru ? kotva.nahore - OkrajNabidky - h : kotva.dole + OkrajNabidky;
  if (const float dole = s.vyskaObsahu - OdstupOdOkraje; s.vyskaObsahu > 0) {
    if (h > dole - OdstupOdOkraje) {
      // Taller than the window: as many rows as the roomier side of the anchor holds, scrolled.
      const float pod = dole - (kotva.dole + OkrajNabidky), nad = kotva.nahore - OkrajNabidky - OdstupOdOkraje;
      // With a content height of 400 and the anchor from 100 to 132, 20 rows would need 612. There
      // are 388 − 138 = 250 below and 82 above, so (250 − 12) / 30 gives 7 rows and a height of
      // 222. One row stays even where neither side has room for it.
      g.viditelnych =
          std::clamp(static_cast<int>((std::max(pod, nad) - 2 * OkrajNabidky) / VyskaRadku), std::min(n, 1), n);
      h = vyskaPro(g.viditelnych);
      nahore = nad > pod ? kotva.nahore - OkrajNabidky - h : kotva.dole + OkrajNabidky;
    } else if (nahore + h > dole) {
      nahore = kotva.nahore - OkrajNabidky - h;  // no room below: upward, where the window's top stops it
    }
  }
  // With 7 of 20 rows showing, the first can be at most 13; a scroll position beyond that is
  // pulled back.
  g.prvni = std::clamp(s.prvniRadekNabidky, 0, n - g.viditelnych);
  float vlevo = kotva.vlevo;
  if (vlevo + w > s.sirkaObsahu - OdstupOdOkraje) vlevo = s.sirkaObsahu - OdstupOdOkraje - w;
  // The left limit is applied last, so it wins when the window is too narrow for the menu.
  vlevo = std::max(vlevo, OdstupOdOkraje);
  nahore = std::max(nahore, OdstupOdOkraje);
  g.obdelnik = {vlevo, nahore, vlevo + w, nahore + h};
  return g;
}

void kresliNabidku(Snimek& k) {
  StavKresleni& s = k.s;
  if (!jeNabidka(s)) return;
  const GeometrieNabidky g = kresleniRozmerNabidky(s, k.p);
  s.prvniRadekNabidky = g.prvni;
  s.viditelnychRadkuNabidky = g.viditelnych;
  const Obdelnik& m = g.obdelnik;
  k.p.vyplnObd(obd(m), 10, rgb(k.barva(Role::Pozadi)));
  k.p.obrysObd(obd(m), 10, 1, rgb(k.barva(Role::Cara)));
  const int najeto = k.najeto();
  const TabulkaZasahu& tabulka = k.s.kreslimVytrzene ? k.z.vytrzena() : k.z.hlavni();
  const platno::Pismo& pismo = format(slot::Text14);
  const int n = radku(s);
  if (g.viditelnych < n) {
    // Where the band lies in the whole menu: a thumb in the right margin.
    const float draha = m.dole - m.nahore - 2 * OkrajNabidky;
    // For 7 of 20 rows the track is 210 and the thumb 73.5; at first row 13 it starts 136.5 down
    // and ends exactly where the track does.
    const float palec = draha * static_cast<float>(g.viditelnych) / static_cast<float>(n);
    const float od = m.nahore + OkrajNabidky + draha * static_cast<float>(g.prvni) / static_cast<float>(n);
    k.p.vyplnObd(obd({m.vpravo - 5, od, m.vpravo - 2, od + palec}), 1.5f, rgb(k.barva(Role::TlumenyText)));
  }
  for (int i = 0; i < n; ++i) {
    const PolozkaNabidky& p = s.polozkyNabidky[i];
    if (i < g.prvni || i >= g.prvni + g.viditelnych) {
      k.z.radkyNabidky[i] = {p.id, {}};  // not drawn: nothing to point at
      continue;
    }
    const float y = m.nahore + OkrajNabidky + static_cast<float>(i - g.prvni) * VyskaRadku;
    const Obdelnik r{m.vlevo + OkrajNabidky, y, m.vpravo - OkrajNabidky, y + VyskaRadku};
    k.z.radkyNabidky[i] = {p.id, r};
    // A disabled row is not highlighted by mouse or focus; at most it offers its reason as a
    // tooltip.
    if (p.zakazano) {
      if (k.bubliny && !p.duvod.prazdny()) k.z.pridejBublinu(r, p.duvod.pohled());
    } else if (p.id == najeto || (tabulka.fokusKruh && p.id == tabulka.fokus)) {
      k.p.vyplnObd(obd(r), 6, rgb(k.barva(Role::Plocha)));
    }
    const std::uint32_t barva = p.zakazano     ? k.barva(Role::SlabyText)
                                : p.zaskrtnuto ? k.barva(Role::Akcent)
                                               : k.barva(Role::Text);
    if (p.zaskrtnuto)
      kresliText(k, "✓", slot::Text14, {r.vlevo + 8, y, r.vlevo + 26, y + VyskaRadku}, k.barva(Role::Akcent));
    float zacatek = r.vlevo + 28;
    std::string_view text = p.text.pohled();
    // The glyph is drawn apart from the text so that it keeps its status colour in a disabled or
    // checked row; a gap of 6 stands in for the space.
    if (const auto [role, delka] = priznak(text); role) {
      const std::string_view znak = text.substr(0, delka - 1);
      const float sirka = k.p.zmer(znak, pismo) + 6;
      kresliText(k, znak, slot::Text14, {zacatek, y, zacatek + sirka, y + VyskaRadku}, k.barva(*role));
      zacatek += sirka;
      text.remove_prefix(delka);
    }
    const float konec = r.vpravo - g.sloupecNapovedy;
    const std::string kratky = zkratText(k.p, text, pismo, konec - zacatek, 96);
    kresliText(k, kratky, slot::Text14, {zacatek, y, konec, y + VyskaRadku}, barva);
    kresliText(k, p.napoveda.pohled(), slot::Text12, {r.vpravo - 40, y, r.vpravo - 8, y + VyskaRadku},
               k.barva(Role::TlumenyText), platno::Zarovnani::Vpravo);
  }
}

std::optional<ObdelnikOkna> kresleniObdelnikNabidky(const StavKresleni& s, platno::Platno& mereni) {
  if (!jeNabidka(s) || s.meritko <= 0) return std::nullopt;
  const GeometrieNabidky g = kresleniRozmerNabidky(s, mereni);
  const float m = s.meritko;
  // Width and height are rounded from the scaled size, not from the rounded edges, so a change of
  // offset alone does not alter them by a pixel.
  const ObdelnikOkna o{zaokrouhli(g.obdelnik.vlevo * m + s.posunX), zaokrouhli(g.obdelnik.nahore * m + s.posunY),
                       zaokrouhli((g.obdelnik.vpravo - g.obdelnik.vlevo) * m), zaokrouhli(g.vyska() * m)};
  if (o.sirka <= 0 || o.vyska <= 0) return std::nullopt;
  return o;
}

}  // namespace okno
