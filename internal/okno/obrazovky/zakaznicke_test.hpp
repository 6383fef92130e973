// The fixture of the customer screens' tests: the content registered in a frame entry, painted on
// the recording canvas at scale 1, with the hit table it filled.
#pragma once

#include "okno/obrazovky/obsah.hpp"
#include "okno/stav/stav_test.hpp"
#include "platno/zaznam_test.hpp"

namespace okno {

struct ObrazovkaZakaznika : SeStavem {
  HodnotySkorapky h;
  Kresleni k;
  Zasahy z{*s};
  ObrazovkaZakaznika() { nastavObrazovky(k, &h); }
  // One frame of screen `obrazovka` (the state keeps it) in a window of w × h pixels.
  platno::Zaznam kresli(int obrazovka, int w = 460, int h = 508) {
    s->obrazovka = obrazovka;
    platno::Zaznam p;
    k.kresleniKresli(*s, z, p, w, h);
    return p;
  }
  platno::Obd zasah(int id) const { return obd(z.hlavni().sloty[id]); }
};

}  // namespace okno
