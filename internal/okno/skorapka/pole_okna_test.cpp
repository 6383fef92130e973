// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "okno/skorapka/pole_okna.hpp"

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "okno/skorapka/okno_ve_smycce_test.hpp"
#include "okno/skorapka/vstup_x11.hpp"
#include "okno/zasahy/klik_test.hpp"
#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"

namespace okno {
namespace {

// The e-mail sign-in in the real window with its XInput2 input: a click puts the keyboard into the
// field drawn over element 119, typed keys land there, Enter runs the sign-in.
TEST(PoleHlavnihoOkna, KlikPsaniAEnterVOkne) {
  OknoVeSmycce w;
  ASSERT_TRUE(w.o);
  HlavniOkno* o = w.o.get();
  std::vector<int> akce;
  PoleHlavnihoOkna pole(*o, {.provedAkci = [&](int id) { akce.push_back(id); }});
  HodnotySkorapky h;
  ZaznamSkorapky k;
  StavyOkna stavy(o->displej(), o->okno(), o->spravceOken());
  VstupHlavnihoOkna vstup(*o, h, k, stavy);
  vstup.napojPole(&pole);
  StavKresleni& s = o->stav();
  s.kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
  s.meritko = 1;
  // Placed, not drawn: the drawing has its own tests on an image.
  o->nastavKresleni([&](platno::Platno& p, int sirka, int vyska) {
    o->zasahy().zacniKresleni();
    o->zasahy().zaregistruj(119, {40, 40, 340, 80});
    p.vypln({0, 0, sirka, vyska}, {200, 210, 220});
    pole.rozmisti();
  });
  w.spust();

  ASSERT_TRUE(w.cekej([&] { return pole.editace().umisteni(DruhPole::Email).videt; }));
  const auto [x, y] = w.naObrazovce(o->okno(), 60, 60);
  EXPECT_EQ(
      testy::spustNaDispleji(w.displej, {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}),
      0);
  EXPECT_TRUE(w.cekej([&] { return pole.editace().fokus() == DruhPole::Email; }));
  EXPECT_EQ(testy::spustNaDispleji(
                w.displej, {"xdotool", "windowfocus", "--sync", std::to_string(o->okno()), "type", "eva@firma.cz"}),
            0);
  EXPECT_TRUE(w.cekej([&] { return pole.editace().pole(DruhPole::Email).text() == "eva@firma.cz"; }));
  EXPECT_EQ(testy::spustNaDispleji(w.displej, {"xdotool", "key", "Return"}), 0);
  EXPECT_TRUE(w.cekej([&] { return akce == std::vector<int>{10}; }));
  w.zavri();
}

}  // namespace
}  // namespace okno
