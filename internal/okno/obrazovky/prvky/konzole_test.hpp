// The fixtures of the console widgets' tests: the widget fixture on the technician screen (a 14-unit
// character is 7 wide, a 12-unit one 6), and a real paint into an image.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/prvky/prvky_test.hpp"

namespace okno {

using platno::Zaznam;

struct PrvkyKonzole : NaZaznamu {
  void SetUp() override {
    NaZaznamu::SetUp();
    s->obrazovka = obrazovka::Technik;
  }
  // A new paint: empty hit table and recording (the hovered id stays).
  void znovu() {
    z.zacniKresleni();
    p.tahy.clear();
  }
  // The mouse over design point (x, y) of what the last paint registered.
  void nad(float x, float y) { z.kresleniNastavNad(static_cast<int>(x), static_cast<int>(y), false, false); }
  const Obdelnik& slot(int id) const { return z.hlavni().sloty[static_cast<std::size_t>(id)]; }
  bool registrovano(int id) const { return !z.hlavni().prazdny(id); }
  // The drawn text `t`; fails the test when it was not drawn.
  const Zaznam::Tah& text(std::string_view t) const {
    const Zaznam::Tah* n = p.najdiText(t);
    if (n == nullptr) ADD_FAILURE() << "not drawn: " << t;
    static const Zaznam::Tah prazdny{};
    return n ? *n : prazdny;
  }
  // Shapes of one kind whose rectangle is `o`.
  std::vector<Zaznam::Tah> tvary(Zaznam::Druh d, const platno::Obd& o) const {
    std::vector<Zaznam::Tah> v;
    for (const auto& t : p.tahy)
      if (t.druh == d && t.obd == o) v.push_back(t);
    return v;
  }
};

// A real paint into an image, at the scale and offset of `rozvrzeni` (the state's layout the same,
// so hovering by pixels works).
struct VObraze : SeStavem {
  Zasahy z{*s};
  platno::Obraz o{1300, 500};
  Snimek k{*s, z, o.platno()};
  void SetUp() override {
    SeStavem::SetUp();
    s->obrazovka = obrazovka::Technik;
    rozvrzeni(1, 0, 0);
  }
  void rozvrzeni(float m, float dx, float dy) { s->meritko = m, s->posunX = dx, s->posunY = dy; }
  // A new paint: empty hit table, a black image, the transform.
  void zacni() {
    z.zacniKresleni();
    o.platno().vymaz({0, 0, 0});
    o.platno().transformace(s->meritko, s->posunX, s->posunY);
  }
  int px(float x) const { return static_cast<int>(x * s->meritko + s->posunX); }
  int py(float y) const { return static_cast<int>(y * s->meritko + s->posunY); }
  platno::Barva bod(float x, float y) { return o.pixel(px(x), py(y)); }
  // Within 2 of each channel of 0xRRGGBB (blending rounds).
  static bool blizko(platno::Barva b, std::uint32_t c) {
    const auto kanal = [](int a, std::uint32_t v) { return std::abs(a - static_cast<int>(v & 0xFF)) <= 2; };
    return kanal(b.r, c >> 16) && kanal(b.g, c >> 8) && kanal(b.b, c);
  }
};

}  // namespace okno
