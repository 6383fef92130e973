// The machine views' tests: the console fixture with a 1280 × 800 window, machine rows from whole
// records, and what a paint registered or filled.
#pragma once

#include <vector>

#include "okno/obrazovky/technik_test.hpp"

namespace okno {

struct SeStroji : SKonzoli {
  void SetUp() override {
    SKonzoli::SetUp();
    s->sirkaObsahu = 1280;
    s->vyskaObsahu = 800;
  }
  // A new paint: an empty table and canvas (the hovered id stays).
  void zacni() {
    z.zacniKresleni();
    p.tahy.clear();
  }
  // The mouse over (x, y) as the last paint registered it.
  void najed(float x, float y) { z.kresleniNastavNad(static_cast<int>(x), static_cast<int>(y), false, false); }
  // The registered ids of a range, in id order.
  std::vector<int> registrovane(idy::Rozsah r) const {
    std::vector<int> v;
    for (int id = r.od; id < r.od + r.pocet; ++id)
      if (registrovano(id)) v.push_back(id);
    return v;
  }
  void nastavStroje(const std::vector<StrojProOkno>& v) { s->kresleniNastavStrojeZ(v); }
  // The first fill of exactly this rectangle; null when none.
  const platno::Zaznam::Tah* vyplnena(const platno::Obd& o) const {
    for (const auto& t : p.tahy)
      if (t.druh == platno::Zaznam::Druh::Vypln && t.obd == o) return &t;
    return nullptr;
  }
};

}  // namespace okno
