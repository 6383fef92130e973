// The home screen: the support number's boxes, the status line with its toast, the entries at the
// bottom and how they move, the menu. The recording canvas makes slot 12 six units a character.
#include "okno/obrazovky/domov.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "okno/obrazovky/zakaznicke_test.hpp"

namespace okno {
namespace {

using namespace std::chrono_literals;
using platno::Zaznam;

struct Domov : ObrazovkaZakaznika {
  Zaznam kresli() { return ObrazovkaZakaznika::kresli(obrazovka::Domov); }
};

// The texts drawn in the number boxes' font, in order.
std::vector<std::string> dvojice(const Zaznam& p) {
  std::vector<std::string> v;
  for (const auto& t : p.tahy)
    if (t.druh == Zaznam::Druh::Text && t.pismo.vyska == 26) v.push_back(t.text);
  return v;
}

TEST_F(Domov, CisloVPetiDvojicich) {
  struct Pripad {
    const char* kod;
    bool portal;
    std::vector<std::string> cekam;
  };
  const std::vector<std::string> pomlcky(5, "––");
  const Pripad pripady[] = {
      {"12 34-56 78 90", true, {"12", "34", "56", "78", "90"}},
      {"123456789", true, pomlcky},
      {"1234567890123", true, {"12", "34", "56", "78", "90"}},
      {"1234567890", false, pomlcky},
      {"", true, pomlcky},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.kod);
    s->kresleniKod(c.kod);
    s->kresleniPortalDostupny(c.portal);
    const Zaznam p = kresli();
    EXPECT_EQ(dvojice(p), c.cekam);
    const auto* prvni = p.najdiText(c.cekam[0]);
    EXPECT_EQ(prvni->barva, rgb(c.cekam == pomlcky ? 0x94A3B4 : 0x0C1420));
    EXPECT_EQ(prvni->obd, (platno::Obd{26, 118, 99.6f, 186}));
  }
}

TEST_F(Domov, RadekStavuAToast) {
  s->kresleniStav("Technik Eva se připojuje");
  s->kresleniToast("Zkopírováno");
  struct Pripad {
    const char* jmeno;
    bool portal;
    zaklad::Trvani posun;
    const char* cekam;
    std::uint32_t barva;
  };
  const Pripad pripady[] = {
      {"toast platí", true, 0ms, "Zkopírováno", 0x0B7A62},
      {"toast bez portálu ne", false, 0ms, "Technik Eva se připojuje", 0x4C5B6C},
      {"toast vypršel", true, 3000ms, "Technik Eva se připojuje", 0x0B7A62},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniPortalDostupny(c.portal);
    hodiny.posun(c.posun);
    const Zaznam p = kresli();
    const auto* t = p.najdiText(c.cekam);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->barva, rgb(c.barva));
    EXPECT_EQ(t->obd, (platno::Obd{42, 200, 434, 218}));
  }
  s->kresleniStav("");
  s->kresleniPortalDostupny(true);
  EXPECT_NE(kresli().najdiText("Připraveno — čekám, až se technik připojí"), nullptr);
  s->kresleniPortalDostupny(false);
  Zaznam p = kresli();
  EXPECT_NE(p.najdiText("Nemáme spojení se serverem · zkontrolujte internet"), nullptr);
  // Without the portal: no copy and renew buttons, a note instead.
  EXPECT_NE(p.najdiText("Zkoušíme to dál, číslo se ukáže samo"), nullptr);
  EXPECT_TRUE(z.hlavni().prazdny(idy::NovyKod));
  EXPECT_TRUE(z.hlavni().prazdny(idy::KopirovatCislo));
}

// A warning is drawn in the warning colour, line under line, and the actions move down below its last
// line, above the card at the bottom; a plain status afterwards puts everything back.
TEST_F(Domov, VarovaniSeVejdeNadTlacitka) {
  const std::string wayland =
      "⚠ v relaci Wayland technik uvidí jen černou obrazovku a nic neproklikne — odhlaste se, na přihlašovací "
      "obrazovce klepněte na své jméno, ozubeným kolečkem vpravo dole vyberte „GNOME na Xorg“ a přihlaste se znovu";
  s->kresleniPortalDostupny(true);
  s->kresleniStav(wayland, true);
  Zaznam p = kresli();
  const auto* t = p.najdiText(wayland);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->barva, rgb(0xB25A2E));
  EXPECT_EQ(t->obd.t, 200);
  EXPECT_GT(t->obd.b, 218);  // more than one line
  EXPECT_GE(zasah(idy::KopirovatCislo).t, t->obd.b + 8);
  EXPECT_GE(zasah(idy::NovyKod).t, t->obd.b + 8);
  EXPECT_LE(zasah(idy::KopirovatCislo).b + 8, zasah(idy::TrvalyPristup).t);

  s->kresleniStav("Technik Eva se připojuje");
  p = kresli();
  EXPECT_EQ(p.najdiText("Technik Eva se připojuje")->barva, rgb(0x0B7A62));
  EXPECT_EQ(zasah(idy::KopirovatCislo), (platno::Obd{26, 240, 376, 288}));
}

// From the footer up: the sign-in link, the invitation link, the card; each missing one lets the
// ones above it move down.
TEST_F(Domov, VstupyDoleAJakSePosouvaji) {
  struct Pripad {
    const char* jmeno;
    bool technik, trvaly, ceka, souhrn;
    Obdelnik prihlasit, pozvanka, karta;  // empty: not drawn
    const char* titulekKarty;
  };
  const Pripad pripady[] = {
      {"výchozí",
       false,
       false,
       false,
       false,
       {236, 458, 308, 474},
       {182, 426, 278, 444},
       {26, 341, 434, 414},
       "Chci nechat trvalý přístup"},
      {"technik odemčen",
       true,
       false,
       false,
       false,
       {},
       {182, 456, 278, 474},
       {26, 371, 434, 444},
       "Chci nechat trvalý přístup"},
      {"trvalý zapnut", false, true, false, false, {236, 458, 308, 474}, {}, {}, nullptr},
      {"čeká na kód",
       false,
       false,
       true,
       false,
       {236, 458, 308, 474},
       {},
       {26, 371, 434, 444},
       "Zbývá vložit kód od technika"},
      {"po relaci bez karty", false, false, false, true, {236, 458, 308, 474}, {182, 426, 278, 444}, {}, nullptr},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniRezimTechnika(c.technik);
    s->kresleniTrvaly(c.trvaly);
    s->kresleniTrvalyCeka(c.ceka);
    s->kresleniSouhrn(c.souhrn ? "Relace skončila" : "", "");
    const Zaznam p = kresli();
    EXPECT_EQ(zasah(idy::PrihlasitProhlizecem), obd(c.prihlasit));
    EXPECT_EQ(zasah(idy::KodPozvankyOtevrit), obd(c.pozvanka));
    EXPECT_EQ(zasah(idy::TrvalyPristup), obd(c.karta));
    EXPECT_EQ(p.najdiText("Jste technik?") != nullptr, !c.technik);
    if (c.titulekKarty) { EXPECT_NE(p.najdiText(c.titulekKarty), nullptr); }
  }
}

// The open menu keeps its button highlighted without the mouse and gets its four rows.
TEST_F(Domov, NabidkaAJejiTlacitko) {
  s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
  s->mysX = 300, s->mysY = 300;
  Zaznam p = kresli();
  EXPECT_EQ(obd(s->obdelnikKotvy), (platno::Obd{26, 20, 60, 50}));
  ASSERT_EQ(s->pocetPolozekNabidky, 4);
  EXPECT_EQ(s->polozkyNabidky[0].text, "Nastavení");
  EXPECT_EQ(s->polozkyNabidky[3].id, idy::Ukoncit);
  EXPECT_EQ(p.tahy[1].druh, Zaznam::Druh::Vypln);
  EXPECT_EQ(p.tahy[1].obd, (platno::Obd{26, 20, 60, 50}));
  EXPECT_EQ(p.najdiText("☰")->barva, rgb(0x0C1420));
  s->kresleniZavriNabidku();
  p = kresli();
  EXPECT_EQ(p.najdiText("☰")->barva, rgb(0x4C5B6C));
  EXPECT_EQ(p.tahy[1].druh, Zaznam::Druh::Text) << "no fill while closed and not hovered";
}

// The renew button's tooltip shows under the mouse; its pixels and the number boxes' on an image.
TEST_F(Domov, ObnovitSBublinouAPixely) {
  s->kresleniKod("1234567890");
  kresli();
  EXPECT_TRUE(z.kresleniNastavNad(410, 264, false, false));
  EXPECT_EQ(z.najeto(), idy::NovyKod);
  EXPECT_NE(kresli().najdiText("Vyrobit nové číslo"), nullptr);

  platno::Obraz o(920, 1016);  // scale 2
  k.kresleniKresli(*s, z, o.platno(), 920, 1016);
  EXPECT_EQ(o.pixel(2 * 30, 2 * 125), rgb(0xFFFFFF)) << "inside the first box";
  EXPECT_EQ(o.pixel(2 * 30, 2 * 209), rgb(0x0F9C7E)) << "status dot";
  EXPECT_EQ(o.pixel(2 * 404, 2 * 250), rgb(0xE3EBF5)) << "hovered renew button";
  EXPECT_EQ(o.pixel(2 * 30, 2 * 100), rgb(0xF2F6FB));
}

}  // namespace
}  // namespace okno
