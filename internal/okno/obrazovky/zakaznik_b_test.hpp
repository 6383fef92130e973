// The fixtures of the invitation, rights and settings screens' tests: a frame on the recording
// canvas (a 14-unit character is 7 wide, a wrapped line as high as its font's size), and one on a
// real canvas of the design's size for the pixels that matter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "okno/obrazovky/prvky/prvky_test.hpp"
#include "okno/obrazovky/zakaznik_b.hpp"
#include "platno/platno.hpp"

namespace okno {

struct ObrazovkaB : NaZaznamu {
  // A fresh frame of `malir` on screen `n`.
  template <class F>
  auto kresli(int n, F malir) {
    s->obrazovka = n;
    p.tahy.clear();
    z.zacniKresleni();
    return malir(k);
  }
  const Obdelnik& zasah(int id) const { return z.hlavni().sloty[static_cast<std::size_t>(id)]; }
  bool registrovano(int id) const { return !z.hlavni().prazdny(id); }
  // The first recorded outline of radius `polomer` (cards, rings); null when none.
  const platno::Zaznam::Tah* obrys(float polomer) const {
    auto it = std::find_if(p.tahy.begin(), p.tahy.end(), [&](const auto& t) {
      return t.druh == platno::Zaznam::Druh::Obrys && t.polomer == polomer;
    });
    return it == p.tahy.end() ? nullptr : &*it;
  }
};

struct ObrazovkaNaObraze : SeStavem {
  static constexpr std::uint32_t Pozadi = 0xF2F6FB;
  Zasahy z{*s};
  platno::Obraz obraz{460, 508};
  Snimek k{*s, z, obraz.platno()};

  template <class F>
  auto kresli(int n, F malir) {
    s->obrazovka = n;
    obraz.platno().vymaz(rgb(Pozadi));
    z.zacniKresleni();
    return malir(k);
  }
  const Obdelnik& zasah(int id) const { return z.hlavni().sloty[static_cast<std::size_t>(id)]; }
  platno::Barva pixel(float x, float y) { return obraz.pixel(static_cast<int>(x), static_cast<int>(y)); }
};

}  // namespace okno
