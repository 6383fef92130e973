// Screens 8 and 10: the scrolling, clipped list of rights and the extra rights a technician asks for.
#include <string>

#include "okno/obrazovky/zakaznik_b_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

// On the recording canvas a description of up to 64 characters is one 11-unit line at 354, so an
// applicable right with one is 53 high.
struct Pristup : ObrazovkaB {
  void kresli() { ObrazovkaB::kresli(obrazovka::Pristup, kresliPristup); }
  void pravo(std::string popis, bool platne = true, bool zapnuto = false) {
    s->kresleniPristupPravo("k" + std::to_string(s->pocetPrav), "Právo " + std::to_string(s->pocetPrav), popis, zapnuto,
                            platne);
  }
  // The fill drawn at x 450: the scroll bar's track or thumb.
  std::vector<platno::Obd> posuvnik() const {
    std::vector<platno::Obd> v;
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Vypln && t.obd.l == 450) v.push_back(t.obd);
    return v;
  }
};

// Three short rights and the switch-off item fit (274 of 280): no scroll bar, and an offset left
// from a longer list is clamped to 0 in the first frame.
TEST_F(Pristup, KratkySeznamSeVejde) {
  for (int i = 0; i < 3; ++i) pravo("popis");
  s->posunPristupu = 120;
  kresli();
  EXPECT_EQ(s->posunPristupu, 0);
  EXPECT_EQ(s->mezPosunuPristupu, 0);
  EXPECT_TRUE(posuvnik().empty());
  EXPECT_EQ(zasah(idy::PravaZakaznika(0)), (Obdelnik{26, 150, 434, 203}));
  EXPECT_EQ(zasah(idy::PravaZakaznika(2)), (Obdelnik{26, 258, 434, 311}));
  EXPECT_EQ(zasah(idy::ZrusitTrvaly), (Obdelnik{26, 334, 434, 378}));
  EXPECT_EQ(zasah(idy::UlozitPrava), (Obdelnik{26, 424, 434, 472}));
  EXPECT_TRUE(registrovano(idy::ZpetZPrav));
}

// A long description makes its row taller (three lines: 75) and the list scroll by 70. Rows and the
// item outside the list area keep no clickable part there; the thumb moves with the offset.
TEST_F(Pristup, DlouhyPopisPosouvaAOrezava) {
  pravo(std::string(150, 'd'));
  for (int i = 0; i < 3; ++i) pravo("popis");
  kresli();
  EXPECT_EQ(s->mezPosunuPristupu, 70);
  EXPECT_EQ(zasah(idy::PravaZakaznika(0)), (Obdelnik{26, 150, 434, 225}));
  EXPECT_EQ(zasah(idy::PravaZakaznika(3)), (Obdelnik{26, 334, 434, 387}));
  EXPECT_FALSE(registrovano(idy::ZrusitTrvaly)) << "the item lies below the list area";
  // V = 280, D = 350: the thumb is 224 high.
  EXPECT_EQ(posuvnik(), (std::vector<platno::Obd>{{450, 112, 453, 392}, {450, 112, 453, 336}}));

  s->posunPristupu = 1000;
  kresli();
  EXPECT_EQ(s->posunPristupu, 70);
  EXPECT_EQ(zasah(idy::PravaZakaznika(0)), (Obdelnik{26, 112, 434, 155})) << "cut at the list's top";
  EXPECT_EQ(zasah(idy::ZrusitTrvaly), (Obdelnik{26, 340, 434, 384}));
  EXPECT_EQ(posuvnik().back(), (platno::Obd{450, 168, 453, 392}));
  EXPECT_EQ(p.najdiText("CO JEŠTĚ SMÍ")->obd, (platno::Obd{26, 56, 434, 70}));
}

// A right the program cannot grant: the caution line under its description, a greyed toggle, no id,
// so neither a click nor Tab reaches it; the next row is registered and gets the focus ring.
TEST_F(Pristup, NeplatnePravoNejdeKliknoutAniZamerit) {
  pravo("popis", false, true);
  pravo("popis");
  kresli();
  const auto* neumi = p.najdiText("Zatím to program neumí.");
  ASSERT_NE(neumi, nullptr);
  EXPECT_EQ(neumi->obd, (platno::Obd{26, 194, 380, 234}));
  EXPECT_EQ(neumi->barva, rgb(zakaznik::Pozor));
  EXPECT_EQ(p.najdiText("Právo 0")->barva, rgb(zakaznik::Tlumena));
  const auto prepinac = std::find_if(p.tahy.begin(), p.tahy.end(), [](const auto& t) {
    return t.druh == Zaznam::Druh::Vypln && t.obd == platno::Obd{392, 163, 434, 187};
  });
  ASSERT_NE(prepinac, p.tahy.end());
  EXPECT_EQ(prepinac->barva, rgb(0xA9C7EA)) << "disabled, on";
  EXPECT_FALSE(registrovano(idy::PravaZakaznika(0)));
  EXPECT_EQ(zasah(idy::PravaZakaznika(1)), (Obdelnik{26, 217, 434, 270}));

  EXPECT_EQ(z.kresleniDalsiFokus(0, false), idy::PravaZakaznika(1));
  z.kresleniNastavFokus(idy::PravaZakaznika(1));
  kresli();
  const auto* kruh = obrys(10);
  ASSERT_NE(kruh, nullptr);
  EXPECT_EQ(kruh->obd, (platno::Obd{23, 218, 437, 269}));
}

// A message moves the button up from 424 to 400 and shortens the list by 24; the button's label
// follows the busy flag and what the screen is for.
TEST_F(Pristup, HlaskaATlacitko) {
  struct Pripad {
    const char* hlaska;
    bool zaneprazdneno, proZapnuti;
    const char* popisek;
    float S, mez;
  };
  const Pripad pripady[] = {
      {"", false, false, "Uložit", 410, 0},
      {"", true, false, "Ukládám…", 410, 0},
      {"", false, true, "Povolit přístup", 410, 0},
      {"Server neodpověděl.", true, true, "Zapínám…", 386, 0},
      {"Server neodpověděl.", false, false, "Uložit", 386, 18},  // 274 in 256
  };
  for (int i = 0; i < 3; ++i) pravo("popis");
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.popisek);
    s->kresleniPristupHlaska(c.hlaska, c.zaneprazdneno);
    s->kresleniPristupProZapnuti(c.proZapnuti);
    kresli();
    EXPECT_EQ(zasah(idy::UlozitPrava), (Obdelnik{26, c.S + 14, 434, c.S + 62}));
    EXPECT_NE(p.najdiText(c.popisek), nullptr);
    EXPECT_EQ(s->mezPosunuPristupu, c.mez);
    EXPECT_EQ(registrovano(idy::ZrusitTrvaly), !c.proZapnuti);
    if (*c.hlaska) { EXPECT_EQ(p.najdiText(c.hlaska)->obd, (platno::Obd{26, c.S + 66, 434, c.S + 88})); }
  }
}

// Real fonts: a toggle scrolled half out of the list is cut at the list's top edge, and only the
// visible part of its row is clickable.
using PristupObraz = ObrazovkaNaObraze;
TEST_F(PristupObraz, OrezNahore) {
  for (int i = 0; i < 4; ++i)
    s->kresleniPristupPravo("k" + std::to_string(i), "Soubory", std::string(180, 'a') + " konec", true, true);
  s->posunPristupu = 60;
  kresli(obrazovka::Pristup, kresliPristup);
  ASSERT_EQ(s->posunPristupu, 60) << "the list is long enough to scroll by 60";
  // Row 0's toggle spans 103..127: accent below the list's top (112), nothing above it.
  EXPECT_EQ(pixel(398, 120), rgb(zakaznik::Akcent));
  EXPECT_EQ(pixel(398, 108), rgb(Pozadi));
  EXPECT_EQ(zasah(idy::PravaZakaznika(0)).nahore, 112);
}

struct PristupNavic : ObrazovkaB {
  void kresli() { ObrazovkaB::kresli(obrazovka::ZadostNavic, kresliPristupNavic); }
};

// Cards stack 10 apart, each as high as its description; a right the program cannot grant says so
// at the card's right; many cards scroll above the link and the button.
TEST_F(PristupNavic, KartyOdkazATlacitko) {
  s->kresleniNavicZacni("Eva");
  s->kresleniNavicRadek("Soubory", "popis", true);
  s->kresleniNavicRadek("Restart", "", false);
  kresli();
  EXPECT_NE(p.najdiText("Eva chce nad rámec toho, co máte nastavené:"), nullptr);
  std::vector<platno::Obd> karty;
  for (const auto& t : p.tahy)
    if (t.druh == Zaznam::Druh::Obrys && t.polomer == 12) karty.push_back(t.obd);
  EXPECT_EQ(karty, (std::vector<platno::Obd>{{26, 104, 434, 167}, {26, 177, 434, 229}}));
  const auto texty = p.texty();
  EXPECT_EQ(std::count(texty.begin(), texty.end(), "program zatím neumí"), 1);
  const auto* neumi = p.najdiText("program zatím neumí");
  EXPECT_EQ(neumi->obd, (platno::Obd{42, 191, 418, 211}));
  EXPECT_EQ(neumi->zarovnani, platno::Zarovnani::Vpravo);
  EXPECT_EQ(zasah(idy::NavicNe), (Obdelnik{26, 410, 434, 458}));
  EXPECT_EQ(zasah(idy::NavicAno), (Obdelnik{176, 380, 284, 400}));
  EXPECT_EQ(p.najdiText("Povolit i to navíc")->barva, rgb(zakaznik::Odkaz));

  s->kresleniNavicZacni("");
  for (int i = 0; i < 8; ++i) s->kresleniNavicRadek("Právo", "popis", true);
  z.kresleniNastavFokus(idy::NavicAno);
  kresli();
  EXPECT_NE(p.najdiText("Technik chce nad rámec toho, co máte nastavené:"), nullptr);
  EXPECT_EQ(obrys(8)->obd, (platno::Obd{170, 377, 290, 403}));
  auto posledniKarta = [&] {
    return std::find_if(p.tahy.rbegin(), p.tahy.rend(),
                        [](const auto& t) { return t.druh == Zaznam::Druh::Obrys && t.polomer == 12; })
        ->obd;
  };
  ASSERT_GT(s->mezPosunuNavic, 0) << "eight cards scroll";
  EXPECT_GT(posledniKarta().b, 372);
  // An offset beyond the end is clamped: the last card then ends at the list's bottom, above the link.
  s->posunNavic = 5000;
  kresli();
  EXPECT_EQ(s->posunNavic, s->mezPosunuNavic);
  EXPECT_EQ(posledniKarta().b, 372);
  s->kresleniNavicZacni("");
  EXPECT_EQ(s->posunNavic, 0) << "a new request starts at the top";
}

}  // namespace
}  // namespace okno
