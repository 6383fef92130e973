// The fixture of the console painters' tests: a fresh state on screen 4 at scale 1, its hit table
// and a recording canvas, with look-ups into what the paint registered and drew.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "okno/obrazovky/prvky/prvky_test.hpp"

namespace okno {

struct MalirTest : NaZaznamu {
  void SetUp() override {
    NaZaznamu::SetUp();
    s->obrazovka = obrazovka::Technik;
  }
  // A fresh frame of the window the state names: empty hit table, nothing recorded.
  void novySnimek() {
    z.zacniKresleni();
    p.tahy.clear();
  }
  const TabulkaZasahu& tabulka() const { return s->kreslimVytrzene ? z.vytrzena() : z.hlavni(); }
  bool je(int id) const { return !tabulka().prazdny(id); }
  const Obdelnik& slot(int id) const { return tabulka().sloty[id]; }
  const platno::Zaznam::Tah* text(std::string_view t) const { return p.najdiText(t); }
};

}  // namespace okno
