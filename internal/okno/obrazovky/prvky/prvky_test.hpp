// The fixture of widget tests: a fresh window state and one paint of the main window on the
// recording canvas (fixed character widths), at scale 1 without offset.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"
#include "okno/stav/stav_test.hpp"
#include "platno/zaznam_test.hpp"

namespace okno {

struct NaZaznamu : SeStavem {
  Zasahy z{*s};
  platno::Zaznam p;
  Snimek k{*s, z, p};
  void SetUp() override {
    SeStavem::SetUp();
    s->meritko = 1;
    z.zacniKresleni();
  }
};

}  // namespace okno
