/*
 * Paints the edit fields onto a drawing surface. A field gets its background first, then either
 * its cue or as many whole characters as fit, split by the selection into three runs, and the
 * caret last. The overload taking the whole editor walks the field kinds and hands each one to the
 * single-field version with its own place and focus. Drawing also changes the field: it scrolls it
 * to the caret for the current width.
 */
#include "okno/skorapka/pole_kresba.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "okno/obrazovky/paleta.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

platno::Pismo pismoPoleNaMeritku(DruhPole p, float meritko) {
  // A scale of zero or below counts as 1, so the font never gets a zero or negative height from
  // it.
  const float m = meritko > 0 ? meritko : 1.0f;
  return {
      .rodina = "Segoe UI", .vyska = static_cast<int>(std::lround(static_cast<float>(pismoPole(p)) * m)), .vaha = 400};
}

int vyskaRadkuPisma(int jednotek, float meritko) {
  // The design font's ascent and descent together are 1.33 of its size.
  const float m = meritko > 0 ? meritko : 1.0f;
  // Rounded up so that a line is never counted shorter than its glyphs: 15 units at scale 1 give
  // 19.95, so 20 pixels, and 13 units give 17.29, so 18.
  return static_cast<int>(std::ceil(static_cast<float>(jednotek) * m * 1.33f));
}

void kresliPole(platno::Platno& p, PoleEditace& pole, DruhPole druh, const UmisteniPole& kde, bool fokus,
                float meritko) {
  if (!kde.videt || druh == DruhPole::Pozvanka || druh == DruhPole::Cislo) return;
  namespace b = barvy_pole;
  const bool tmave = tmavePole(druh);
  const platno::Pismo pismo = pismoPoleNaMeritku(druh, meritko);
  const platno::Rect cele{kde.x, kde.y, kde.x + kde.sirka, kde.y + kde.vyska};
  const VzhledPole vzhled = vzhledPole(tmave);
  p.vypln(cele, rgb(vzhled.pozadi));
  const int x0 = kde.x + Editace::Okraj, sirka = kde.sirka - 2 * Editace::Okraj;
  if (sirka <= 0) return;
  const platno::Barva barvaTextu = rgb(vzhled.text);

  if (pole.text().empty()) {
    const std::string_view napoveda = napovedaPole(druh);
    if (!napoveda.empty())
      p.text(napoveda, {x0, kde.y, x0 + sirka, kde.y + kde.vyska}, pismo, tmave ? b::TmavaNapoveda : b::SvetlaNapoveda,
             platno::Zarovnani::Vlevo);
    if (fokus) p.vypln({x0, kde.y + 2, x0 + 1, kde.y + kde.vyska - 2}, barvaTextu);
    return;
  }

  const auto meridlo = [&](std::string_view t) { return p.sirkaTextu(t, pismo); };
  // Has to come before `prvniViditelny` is read below, because it may move the first visible
  // character.
  pole.posunKKurzoru(meridlo, sirka);
  const std::string zobrazeny = pole.zobrazeny();
  const std::string_view z(zobrazeny);
  const std::size_t n = zaklad::pocetZnaku(z), od = pole.prvniViditelny();
  const auto bajt = [&](std::size_t znak) { return bajtZnakuV(z, znak); };
  const auto sirkaUseku = [&](std::size_t a, std::size_t c) {
    return c > a ? meridlo(z.substr(bajt(a), bajt(c) - bajt(a))) : 0;
  };
  // Only whole characters that fit are drawn, so nothing is cut with an ellipsis.
  std::size_t po = od;
  while (po < n && sirkaUseku(od, po + 1) <= sirka) ++po;

  const auto [vyberOd, vyberPo] = pole.vyber();
  // The selection is cut to the visible characters. With 3 to 10 visible and 0 to 6 selected, a is
  // 3 and c is 6: the first run is empty, 3 to 6 is selected and 6 to 10 is plain.
  const std::size_t a = std::clamp(pole.znakNa(vyberOd), od, po), c = std::clamp(pole.znakNa(vyberPo), od, po);
  const auto usek = [&](std::size_t u, std::size_t v, platno::Barva barva) {
    if (v <= u) return;
    const int x = x0 + sirkaUseku(od, u);
    p.text(z.substr(bajt(u), bajt(v) - bajt(u)), {x, kde.y, x0 + sirka + 1, kde.y + kde.vyska}, pismo, barva,
           platno::Zarovnani::Vlevo);
  };
  if (fokus && c > a)
    p.vypln({x0 + sirkaUseku(od, a), kde.y + 1, x0 + sirkaUseku(od, c), kde.y + kde.vyska - 1}, b::Vyber);
  usek(od, a, barvaTextu);
  usek(a, c, fokus ? b::VybranyText : barvaTextu);
  usek(c, po, barvaTextu);
  const std::size_t k = pole.znakKurzoru();
  // A caret equal to `po` still counts as visible: it stands just after the last character drawn.
  if (fokus && k >= od && k <= po) {
    const int x = x0 + sirkaUseku(od, k);
    p.vypln({x, kde.y + 2, x + 1, kde.y + kde.vyska - 2}, barvaTextu);
  }
}

void kresliPole(platno::Platno& p, Editace& e, float meritko) {
  for (int i = 0; i < PocetPoli; ++i) {
    const DruhPole d = static_cast<DruhPole>(i);
    kresliPole(p, e.pole(d), d, e.umisteni(d), e.fokus() == d, meritko);
  }
}

}  // namespace okno
