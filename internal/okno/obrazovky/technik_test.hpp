// The console tests' fixture: a state on screen 4 at scale 1, its hit table and a recording canvas,
// with rows filled through the state's own setters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/technik.hpp"
#include "okno/stav/stav_test.hpp"
#include "platno/zaznam_test.hpp"

namespace okno {

struct SKonzoli : SeStavem {
  Zasahy z{*s};
  platno::Zaznam p;
  Snimek k{*s, z, p};

  void SetUp() override {
    SeStavem::SetUp();
    s->obrazovka = obrazovka::Technik;
    s->meritko = 1;
  }
  // One paint of the console into the recording canvas, hit table cleared first.
  void nakresli(float w = 1280, float h = 800) {
    p.tahy.clear();
    s->sirkaObsahu = w, s->vyskaObsahu = h;
    z.zacniKresleni();
    kresliTechnika(k, w, h);
  }
  Obdelnik slot(int id) const { return z.hlavni().sloty[static_cast<std::size_t>(id)]; }
  bool registrovano(int id) const { return !z.hlavni().prazdny(id); }
  bool nakresleno(std::string_view text) const { return p.najdiText(text) != nullptr; }
  // Machine rows: name, computer, customer, id.
  struct Stroj {
    std::string nazev, pocitac, zakaznik;
    int id = 0;
  };
  void stroje(const std::vector<Stroj>& radky) {
    std::vector<StrojProOkno> z;
    for (const auto& r : radky)
      z.push_back({.nazev = r.nazev, .pocitac = r.pocitac, .zakaznik = r.zakaznik, .id = r.id});
    s->kresleniNastavStrojeZ(z);
  }
  void relace(const std::vector<RelaceProOkno>& radky) { s->kresleniNastavRelaceZ(radky); }
};

}  // namespace okno
