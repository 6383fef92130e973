/*
 * Turns each drawing call into a Tah appended to tahy, so a test can look up what was drawn
 * without a screen. The drawing methods fill in shape and style and pass the Tah to pridej, which
 * stamps on it the transform and opacity in force at that moment; the coordinates themselves stay
 * untransformed. Measuring leaves tahy alone and works from character counts and the fixed
 * character width.
 */
#include "platno/zaznam_test.hpp"

#include <algorithm>

#include "zaklad/utf8.hpp"

namespace platno {

std::vector<std::string> Zaznam::texty() const {
  std::vector<std::string> v;
  for (const auto& t : tahy)
    if (t.druh == Druh::Text) v.push_back(t.text);
  return v;
}

const Zaznam::Tah* Zaznam::najdiText(std::string_view s) const {
  // The result points into tahy, so a later drawing call may reallocate the vector and leave it
  // dangling.
  for (const auto& t : tahy)
    if (t.druh == Druh::Text && t.text == s) return &t;
  return nullptr;
}

void Zaznam::obnov() {
  // A restore with nothing saved keeps the current state.
  if (zasobnik_.empty()) return;
  const Stav s = zasobnik_.back();
  zasobnik_.pop_back();
  m_ = s.m, dx_ = s.dx, dy_ = s.dy, a_ = s.a;
}

void Zaznam::pridej(Tah t) {
  // Overwrites whatever the caller put in these fields.
  t.pruhlednost = a_;
  t.meritko = m_, t.dx = dx_, t.dy = dy_;
  tahy.push_back(std::move(t));
}

void Zaznam::vyplnObd(const Obd& o, float polomer, Barva c) {
  Tah t{Druh::Vypln, o, c};
  t.polomer = polomer;
  pridej(std::move(t));
}

void Zaznam::obrysObd(const Obd& o, float polomer, float tloustka, Barva c) {
  Tah t{Druh::Obrys, o, c};
  t.polomer = polomer;
  t.tloustka = tloustka;
  pridej(std::move(t));
}

void Zaznam::vyplnKruh(float x, float y, float polomer, Barva c) {
  Tah t{Druh::Kruh, {x - polomer, y - polomer, x + polomer, y + polomer}, c};
  t.polomer = polomer;
  pridej(std::move(t));
}

void Zaznam::vyplnCestu(const Cesta& cesta, Barva c) {
  Tah t{Druh::VyplnCesty, {}, c};
  t.cesta = cesta;
  pridej(std::move(t));
}

void Zaznam::tahniCestu(const Cesta& cesta, float tloustka, Barva c) {
  Tah t{Druh::TahCesty, {}, c};
  t.tloustka = tloustka;
  t.cesta = cesta;
  pridej(std::move(t));
}

void Zaznam::textVObd(std::string_view s, const Obd& o, const Pismo& p, Barva c, Zarovnani z) {
  // Such text leaves no Tah, so texty() does not list it either.
  if (s.empty() || o.sirka() <= 0) return;
  Tah t{Druh::Text, o, c};
  t.text = s;
  t.pismo = p;
  t.zarovnani = z;
  pridej(std::move(t));
}

float Zaznam::zmer(std::string_view s, const Pismo& p, float maxSirka) {
  return std::min(maxSirka, static_cast<float>(zaklad::pocetZnaku(s)) * sirkaZnaku(p));
}

float Zaznam::zmerVysku(std::string_view s, const Pismo& p, float sirka) {
  const std::size_t znaku = zaklad::pocetZnaku(s);
  if (znaku == 0) return 0;
  // A box narrower than one character still takes one per line, which also keeps the divisor below
  // above zero.
  const auto naRadek = std::max<std::size_t>(1, static_cast<std::size_t>(sirka / sirkaZnaku(p)));
  // Rounds up to whole lines: at 7 per character a width of 70 holds 10, so 25 characters make (25
  // + 9) / 10 = 3 lines.
  return static_cast<float>((znaku + naRadek - 1) / naRadek) * static_cast<float>(p.vyska);
}

void Zaznam::vypln(const Rect& r, Barva c) {
  pridej({Druh::Vypln, {float(r.l), float(r.t), float(r.r), float(r.b)}, c});
}

void Zaznam::ramecek(const Rect& r, Barva c) {
  pridej({Druh::Obrys, {float(r.l), float(r.t), float(r.r), float(r.b)}, c});
}

void Zaznam::text(std::string_view s, const Rect& r, const Pismo& p, Barva c, Zarovnani z) {
  textVObd(s, {float(r.l), float(r.t), float(r.r), float(r.b)}, p, c, z);
}

int Zaznam::sirkaTextu(std::string_view s, const Pismo& p) { return static_cast<int>(zmer(s, p)); }

}  // namespace platno
