// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "okno/skorapka/pole_x11.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "okno/obrazovky/paleta.hpp"
#include "okno/skorapka/pole_kresba.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"

namespace okno {
namespace {

constexpr unsigned Shift = ShiftMask, Ctrl = ControlMask;

// A server of its own switched to the Czech layout, and the user's locale's compose table.
TEST(Klavesnice, CeskeRozlozeniSeSkladanim) {
  testy::Xvfb server;
  ASSERT_TRUE(server.bezi());
  ASSERT_EQ(testy::spustNaDispleji(server.jmeno(), {"setxkbmap", "-layout", "cz"}), 0);
  auto spojeni = x11::Spojeni::otevri(server.jmeno());
  ASSERT_TRUE(spojeni);
  std::unique_ptr<Klavesnice> k;
  {
    testy::Promenna lc("LC_ALL", "cs_CZ.UTF-8");
    k = Klavesnice::zX(spojeni->d());
  }
  ASSERT_TRUE(k);
  struct Krok {
    KeySym klavesa;  // what the key types alone in this layout
    unsigned stav;
    std::string text;
    KlavesaPole druh = KlavesaPole::Jina;
  };
  // One sequence: dead keys type nothing until their letter comes.
  const std::vector<Krok> kroky{
      {XK_ecaron, 0, "ě"},
      {XK_ecaron, Shift, "2"},
      {XK_dead_acute, 0, ""},
      {XK_e, 0, "é"},
      {XK_dead_acute, Shift, ""},  // dead caron
      {XK_r, 0, "ř"},
      {XK_dead_acute, Shift, ""},
      {XK_c, Shift, "Č", KlavesaPole::C},  // letters the fields use with Ctrl keep their key
      {XK_dead_acute, 0, ""},
      {XK_x, 0, ""},  // no acute x: the sequence is dropped
      {XK_x, 0, "x", KlavesaPole::X},
      {XK_v, Ctrl, "", KlavesaPole::V},
      {XK_Return, 0, "", KlavesaPole::Enter},
      {XK_BackSpace, 0, "", KlavesaPole::Zpet},
      {XK_Left, Shift, "", KlavesaPole::Vlevo},
  };
  for (const Krok& krok : kroky) {
    const unsigned kod = XKeysymToKeycode(spojeni->d(), krok.klavesa);
    ASSERT_NE(kod, 0u) << XKeysymToString(krok.klavesa);
    const Stisk s = k->stisk(kod, krok.stav);
    EXPECT_EQ(s.text, krok.text) << XKeysymToString(krok.klavesa) << " " << krok.stav;
    EXPECT_EQ(s.klavesa, krok.druh) << XKeysymToString(krok.klavesa);
    EXPECT_EQ(s.ctrl, (krok.stav & Ctrl) != 0) << XKeysymToString(krok.klavesa);
  }
}

TEST(Klavesnice, MapaZeServeru) {
  ASSERT_FALSE(testy::displejProgramu().empty());
  auto spojeni = x11::Spojeni::otevri();
  ASSERT_TRUE(spojeni);
  auto k = Klavesnice::zX(spojeni->d());
  ASSERT_TRUE(k);
  const Stisk a = k->stisk(XKeysymToKeycode(spojeni->d(), XK_a), Shift);
  EXPECT_EQ(a.text, "A");
  EXPECT_TRUE(a.shift);
  EXPECT_EQ(k->stisk(XKeysymToKeycode(spojeni->d(), XK_Delete), 0).klavesa, KlavesaPole::Smaz);
}

// ---- drawing a field

bool je(platno::Barva a, platno::Barva b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 30;
}

struct Kresba : ::testing::Test {
  platno::Obraz obraz{300, 40};
  PoleEditace pole;
  const UmisteniPole kde{true, 10, 5, 200, 24};
  // Pixels of colour c in the field's text area.
  int pocet(platno::Barva c) {
    int n = 0;
    for (int y = kde.y; y < kde.y + kde.vyska; ++y)
      for (int x = kde.x; x < kde.x + kde.sirka; ++x) n += je(obraz.pixel(x, y), c);
    return n;
  }
};

TEST_F(Kresba, VyberKurzorAPozadi) {
  obraz.platno().vypln({0, 0, 300, 40}, {200, 0, 0});
  pole.nastav("hledat tohle");
  pole.vyber(0, 6);  // "hledat", caret at 6
  kresliPole(obraz.platno(), pole, DruhPole::Hledani0, kde, true, 1.0f);
  const platno::Pismo p = pismoPoleNaMeritku(DruhPole::Hledani0, 1.0f);
  const int konecVyberu = kde.x + Editace::Okraj + obraz.platno().sirkaTextu("hledat", p);
  EXPECT_TRUE(je(obraz.pixel(kde.x + Editace::Okraj + 1, kde.y + 2), barvy_pole::Vyber));
  EXPECT_TRUE(je(obraz.pixel(konecVyberu + 1, kde.y + 2), rgb(vzhledPole(true).pozadi)));
  EXPECT_TRUE(je(obraz.pixel(kde.x + kde.sirka - 3, kde.y + kde.vyska / 2), rgb(vzhledPole(true).pozadi)));
  EXPECT_TRUE(je(obraz.pixel(kde.x + kde.sirka + 5, kde.y + 5), {200, 0, 0}));  // nothing outside the field
  EXPECT_GT(pocet(rgb(vzhledPole(true).text)), 0);

  // Without the focus: no selection colour and no caret.
  kresliPole(obraz.platno(), pole, DruhPole::Hledani0, kde, false, 1.0f);
  EXPECT_EQ(pocet(barvy_pole::Vyber), 0);
}

TEST_F(Kresba, DlouhyTextSePosuneKeKurzoru) {
  pole.nastav(std::string(80, 'm') + "KONEC");
  kresliPole(obraz.platno(), pole, DruhPole::Email, kde, true, 1.0f);
  EXPECT_GT(pole.prvniViditelny(), 0u);
  // The caret stands in the field, drawn in the text colour, after the last letter.
  const platno::Pismo p = pismoPoleNaMeritku(DruhPole::Email, 1.0f);
  const std::string videt = pole.zobrazeny().substr(pole.prvniViditelny());
  const int x = kde.x + Editace::Okraj + obraz.platno().sirkaTextu(videt, p);
  ASSERT_LT(x, kde.x + kde.sirka);
  EXPECT_TRUE(je(obraz.pixel(x, kde.y + kde.vyska / 2), rgb(vzhledPole(false).text)));
}

TEST_F(Kresba, NapovedaAHeslo) {
  kresliPole(obraz.platno(), pole, DruhPole::Hledani1, kde, false, 1.0f);
  const int napoveda = pocet(barvy_pole::TmavaNapoveda);
  EXPECT_GT(napoveda, 0);  // the cue of an empty search field
  PoleEditace heslo(255, true);
  kresliPole(obraz.platno(), heslo, DruhPole::Heslo, kde, false, 1.0f);
  EXPECT_EQ(pocet(rgb(vzhledPole(false).text)), 0);  // no cue
  heslo.nastav("abc");
  kresliPole(obraz.platno(), heslo, DruhPole::Heslo, kde, false, 1.0f);
  // Three bullets: dark dots, the letters never drawn.
  const int puntiky = pocet(rgb(vzhledPole(false).text));
  EXPECT_GT(puntiky, 0);
  heslo.nastav("abcabc");
  kresliPole(obraz.platno(), heslo, DruhPole::Heslo, kde, false, 1.0f);
  EXPECT_NEAR(pocet(rgb(vzhledPole(false).text)), 2 * puntiky, puntiky / 2);
  // The code catchers draw nothing of their own.
  obraz.platno().vypln({0, 0, 300, 40}, {200, 0, 0});
  kresliPole(obraz.platno(), pole, DruhPole::Cislo, kde, true, 1.0f);
  EXPECT_TRUE(je(obraz.pixel(kde.x + 5, kde.y + 5), {200, 0, 0}));
}

}  // namespace
}  // namespace okno
