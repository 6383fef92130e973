// The machine views: switches, the four renderers, paging and scrolling, on the recording canvas
// (slot 2 is 6 units a character, slots 1 and 3 are 7) and, where colours meet, in images.
#include "okno/obrazovky/seznam_stroju.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "okno/obrazovky/stroje_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

TEST_F(SeStroji, PrepinacZobrazeni) {
  for (const bool dlazdice : {false, true}) {
    SCOPED_TRACE(dlazdice);
    zacni();
    // "Seznam" 36 + 26, "Dlaždice" 48 + 26, 8 for the frame's padding.
    EXPECT_FLOAT_EQ(kresliPrepinacZobrazeni(k, 500, 64, dlazdice), 500 - 62 - 74 - 8);
    EXPECT_EQ(slot(idy::DlazdiceVypnout), (Obdelnik{360, 67, 422, 91}));
    EXPECT_EQ(slot(idy::DlazdiceZapnout), (Obdelnik{422, 67, 496, 91}));
    const Zaznam::Tah* vybrany = vyplnena(dlazdice ? platno::Obd{422, 67, 496, 91} : platno::Obd{360, 67, 422, 91});
    ASSERT_NE(vybrany, nullptr);
    EXPECT_EQ(vybrany->barva, rgb(0x090F18));
    EXPECT_EQ(vyplnena(dlazdice ? platno::Obd{360, 67, 422, 91} : platno::Obd{422, 67, 496, 91}), nullptr);
    EXPECT_EQ(p.najdiText("Dlaždice")->barva, rgb(dlazdice ? 0xF2F6FB : 0x6B7C92));
    EXPECT_EQ(p.najdiText("Seznam")->barva, rgb(dlazdice ? 0x6B7C92 : 0xF2F6FB));
  }
}

TEST_F(SeStroji, PrepinacSkupinStejneSirokyANajety) {
  for (const bool zapnuto : {false, true}) {
    zacni();
    EXPECT_FLOAT_EQ(kresliPrepinacSkupin(k, 400, 64, zapnuto), 400 - 96 - 26) << zapnuto;
    EXPECT_EQ(slot(idy::PrepnoutSkupiny), (Obdelnik{278, 64, 400, 94}));
    EXPECT_EQ(p.tahy[0].barva, rgb(zapnuto ? 0x0C121C : 0x070C14));
    EXPECT_EQ(p.tahy[1].barva, rgb(0x141B26));
    EXPECT_NE(p.najdiText(zapnuto ? "Skupiny: Zapnuto" : "Skupiny: Vypnuto"), nullptr);
  }
  najed(300, 70);
  zacni();
  kresliPrepinacSkupin(k, 400, 64, true);
  EXPECT_EQ(p.tahy[1].barva, rgb(0x1E7BE8)) << "hovered: the accent border";
}

// Machines n of the group of place g % skupin ("G00", …), named "PC<i>".
struct StrojeKonzole : SeStroji {
  std::vector<std::string> texty;
  void nastav(int n, int skupin = 1, std::string_view akce = "Připojit") {
    texty.clear();
    texty.reserve(2 * static_cast<std::size_t>(n));
    std::vector<StrojProOkno> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      texty.push_back(fmt::format("PC{}", i));
      texty.push_back(fmt::format("G{:02}", i % skupin));
      v[i] = {.nazev = texty[2 * i],
              .zakaznik = texty[2 * i + 1],
              .stavText = "Dostupný",
              .akce = akce,
              .id = i + 1,
              .druhAkce = akce.empty() ? DruhTlacitka::Zadne : DruhTlacitka::Pripojit};
    }
    nastavStroje(v);
  }
  // The machine rows the last paint registered, by their row or tile id.
  std::vector<int> radky() const {
    std::vector<int> v;
    for (int id : registrovane(idy::KartaStroje)) v.push_back(idy::KartaStroje.index(id));
    return v;
  }
  std::vector<int> rozsah(int od, int po) const {
    std::vector<int> v;
    for (int i = od; i < po; ++i) v.push_back(i);
    return v;
  }
};

// One paging function for the pager and both flat views: the page is clamped into the state, the
// pager counts what the view draws, and tiles beyond 15 a page are not lost but on the next page.
TEST_F(StrojeKonzole, StrankyASeznamuIDlazdic) {
  struct P {
    const char* jmeno;
    int stroju, naStranku, strana;
    bool dlazdice;
    int strana2;             // the page after the paint
    std::vector<int> radky;  // machine rows drawn
    std::string pocet;       // the pager's count
  } pripady[] = {
      {"třetí strana", 23, 10, 2, false, 2, rozsah(20, 23), "23 strojů"},
      {"strana po zkrácení seznamu", 13, 10, 5, false, 1, rozsah(10, 13), "13 strojů"},
      {"jeden stroj", 1, 10, 0, false, 0, {0}, "1 stroj"},
      {"tři stroje", 3, 10, 0, false, 0, {0, 1, 2}, "3 stroje"},
      {"dlaždice 20 na stránce: 15", 40, 20, 0, true, 0, rozsah(0, 15), "40 strojů"},
      {"další dlaždice na další straně", 40, 20, 1, true, 1, rozsah(15, 30), "40 strojů"},
  };
  s->sirkaObsahu = 1280, s->vyskaObsahu = 4000;  // everything fits: no scrolling
  for (const P& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    nastav(c.stroju);
    s->strojuNaStranku = c.naStranku;
    s->strankaStroju = c.strana;
    zacni();
    const SeznamSkupin sk = s->seberSkupiny();
    (c.dlazdice ? kresliDlazdiceStroju : kresliSeznamStroju)(k, 268, 178, 972, {}, sk, c.stroju, std::nullopt);
    EXPECT_EQ(s->strankaStroju, c.strana2);
    EXPECT_EQ(radky(), c.radky);
    EXPECT_NE(p.najdiText(c.pocet), nullptr);
  }
  // Walking every tile page shows every machine once.
  nastav(47);
  std::vector<int> videne;
  for (int strana = 0; strana < 5; ++strana) {
    s->strankaStroju = strana;
    zacni();
    kresliDlazdiceStroju(k, 268, 178, 972, {}, s->seberSkupiny(), 47, std::nullopt);
    if (s->strankaStroju != strana) break;  // past the last page
    for (int r : radky()) videne.push_back(r);
  }
  EXPECT_EQ(videne, rozsah(0, 47));
}

// Explicit places (the overview): those machines in that order, no pager, the scroll left alone;
// tiles no more than fit in the visible rows.
TEST_F(StrojeKonzole, VyslovnaMistaBezStrankovani) {
  nastav(10);
  s->posunStroju = 33;
  const int mista[] = {5, 1, 999, -1, 3};
  zacni();
  kresliSeznamStroju(k, 268, 178, 972, {}, s->seberSkupiny(), 10, mista);
  EXPECT_EQ(radky(), (std::vector<int>{1, 3, 5}));
  EXPECT_LT(slot(idy::KartaStroje(5)).nahore, slot(idy::KartaStroje(1)).nahore);
  EXPECT_LT(slot(idy::KartaStroje(1)).nahore, slot(idy::KartaStroje(3)).nahore);
  EXPECT_FALSE(registrovano(idy::KotvaStrojuNaStranku));
  EXPECT_EQ(s->posunStroju, 33);
  s->vyskaObsahu = 178 + 96 + 150;  // one row of tiles visible; 972 wide: three columns
  const int vsechna[] = {0, 1, 2, 3, 4, 5};
  zacni();
  kresliDlazdiceStroju(k, 268, 178, 972, {}, s->seberSkupiny(), 10, vsechna);
  EXPECT_EQ(radky(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(registrovano(idy::KotvaStrojuNaStranku));
}

// Past the window's height the list scrolls inside its band: offset clamped, rows outside the band
// unregistered, the pager under the band.
TEST_F(StrojeKonzole, SeznamSePosouvaVeSvemPasu) {
  nastav(20);
  s->strojuNaStranku = 20;
  s->vyskaObsahu = 600;
  s->posunStroju = 5000;
  zacni();
  kresliSeznamStroju(k, 268, 178, 972, {}, s->seberSkupiny(), 20);
  const float viditelna = 600 - 178 - 96, obsah = 40 + 48 * 20 + 12;
  EXPECT_FLOAT_EQ(s->maxPosunStroju, obsah - viditelna);
  EXPECT_FLOAT_EQ(s->posunStroju, obsah - viditelna);
  EXPECT_FALSE(registrovano(idy::KartaStroje(0)));
  EXPECT_TRUE(registrovano(idy::KartaStroje(19)));
  for (int id : registrovane(idy::KartaStroje)) {
    EXPECT_GE(slot(id).nahore, 178);
    EXPECT_LE(slot(id).dole, 178 + viditelna);
  }
  EXPECT_GT(slot(idy::KotvaStrojuNaStranku).nahore, 178 + viditelna);
  // Shrunk to what fits, both go back to 0.
  nastav(2);
  zacni();
  kresliSeznamStroju(k, 268, 178, 972, {}, s->seberSkupiny(), 2);
  EXPECT_EQ(s->posunStroju, 0);
  EXPECT_EQ(s->maxPosunStroju, 0);
  EXPECT_TRUE(registrovano(idy::KartaStroje(0)));
}

// The column set by the window's width, the administrator flag and an opened group.
TEST_F(StrojeKonzole, SloupceSeznamuPodleSirky) {
  struct P {
    float sirka;
    bool spravce;
    std::string_view otevrena;
    std::vector<std::string> sloupce;
    bool technici;
  } pripady[] = {
      {1279, true, "", {"STROJ", "OS", "TYP", "SKUPINA", "STAV"}, false},
      {1280, false, "", {"STROJ", "OS", "TYP", "SKUPINA", "VERZE", "STAV"}, false},
      {1359, true, "", {"STROJ", "OS", "TYP", "SKUPINA", "TECHNICI", "STAV"}, true},
      {1360, true, "", {"STROJ", "OS", "TYP", "SKUPINA", "TECHNICI", "VERZE", "STAV"}, true},
      {1280, true, "G00", {"STROJ", "OS", "TYP", "SKUPINA", "VERZE", "STAV"}, false},
      {1279, true, "G00", {"STROJ", "OS", "TYP", "VERZE", "STAV"}, false},
  };
  nastav(1);
  for (const P& c : pripady) {
    SCOPED_TRACE(c.sirka);
    s->sirkaObsahu = c.sirka;
    s->spravce = c.spravce;
    s->sloupecTechniku = false;
    zacni();
    kresliSeznamStroju(k, 268, 178, c.sirka - 288, c.otevrena, s->seberSkupiny(), 1);
    std::vector<std::string> nadpisy;
    for (const std::string& t : p.texty())
      if (t == "STROJ" || t == "OS" || t == "TYP" || t == "SKUPINA" || t == "TECHNICI" || t == "VERZE" || t == "STAV")
        nadpisy.push_back(t);
    EXPECT_EQ(nadpisy, c.sloupce);
    EXPECT_EQ(s->sloupecTechniku, c.technici);
  }
}

TEST_F(StrojeKonzole, AkceRadkuStroje) {
  // The button's kind chooses, whatever its label says.
  struct P {
    std::string_view akce;
    DruhTlacitka druh;
    int zakazano;
    int idAkce, idSledovat;
    bool primarni;
  } pripady[] = {
      {"Připojit", DruhTlacitka::Pripojit, 0, idy::JinaAkceStroje(1), idy::SledovatStroj(1), true},
      {"Navázat spojení", DruhTlacitka::Pripojit, 0, idy::JinaAkceStroje(1), idy::SledovatStroj(1), true},
      {"Připojit", DruhTlacitka::Pripojit, 1, idy::JinaAkceStroje(1), 0, false},
      {"Přejít k relaci", DruhTlacitka::Otevrit, 0, idy::OtevritStroj(1), 0, false},
      {"Připojit", DruhTlacitka::Jine, 0, idy::JinaAkceStroje(1), 0, false},
      {"Otevřít", DruhTlacitka::Zadne, 0, 0, 0, false},
  };
  for (const P& c : pripady) {
    SCOPED_TRACE(c.akce);
    nastavStroje(
        {{},
         {.skupina = "v_relaci", .akce = c.akce, .bublina = "Stroj spí", .zakazano = c.zakazano, .druhAkce = c.druh}});
    const RadekTabulky r = radekAkceStroje(*s, 1);
    EXPECT_EQ(r.idAkce, c.idAkce);
    EXPECT_EQ(r.idSledovat, c.idSledovat);
    EXPECT_EQ(r.primarni, c.primarni);
    EXPECT_TRUE(r.zvyrazneno);
    EXPECT_EQ(r.idRadku, idy::KartaStroje(1));
    // A tile draws "Sledovat" only with its id; a disabled action registers nothing.
    zacni();
    kresliDlazdiceStroju(k, 268, 178, 972, {}, s->seberSkupiny(), 2);
    EXPECT_EQ(registrovano(idy::SledovatStroj(1)), c.idSledovat != 0);
    if (c.idAkce != 0) { EXPECT_EQ(registrovano(c.idAkce), c.zakazano == 0); }
  }
}

// Tile colours: in a session amber fill and border, hovered the panel fill; a very long state text
// leaves the name at least 38 % of the inner width.
TEST_F(StrojeKonzole, Dlazdice) {
  const std::string dlouhy(200, 's');
  nastavStroje({{.nazev = "Název", .skupina = "v_relaci"}, {.nazev = "Druhý", .stavText = dlouhy}});
  zacni();
  kresliDlazdiceStroju(k, 268, 178, 552, {}, s->seberSkupiny(), 2);  // two columns of 269
  const float t = (552 - 14) / 2.0f;
  EXPECT_EQ(slot(idy::KartaStroje(0)), (Obdelnik{268, 178, 268 + t, 178 + 140 - 52}));
  EXPECT_EQ(slot(idy::KartaStroje(1)).vlevo, 268 + t + 14);
  ASSERT_NE(vyplnena({268, 178, 268 + t, 318}), nullptr);
  EXPECT_EQ(vyplnena({268, 178, 268 + t, 318})->barva, rgb(0x2A2214));
  const float druha = 268 + t + 14;
  EXPECT_EQ(vyplnena({druha, 178, druha + t, 318})->barva, rgb(0x090F18));
  const auto* nazev = p.najdiText("Druhý");
  ASSERT_NE(nazev, nullptr);
  EXPECT_GE(nazev->obd.r - (druha + 16), 0.38f * (t - 32) - 10);
  najed(druha + 20, 200);
  zacni();
  kresliDlazdiceStroju(k, 268, 178, 552, {}, s->seberSkupiny(), 2);
  EXPECT_EQ(vyplnena({druha, 178, druha + t, 318})->barva, rgb(0x0C121C));
}

// A tile's value lines leave out what the machine does not have, told by the row's mark, not by
// the dash: a value that is itself "—" is shown.
TEST_F(StrojeKonzole, DlazdiceVynechaJenChybejiciHodnoty) {
  for (const bool pomlcka : {true, false}) {
    SCOPED_TRACE(pomlcka);
    nastavStroje({{.nazev = "A", .system = pomlcka ? "—" : "", .typ = "PC", .zakaznik = "Alfa"}});
    zacni();
    kresliDlazdiceStroju(k, 268, 178, 552, {}, s->seberSkupiny(), 2);
    EXPECT_NE(p.najdiText("PC"), nullptr);
    EXPECT_EQ(p.najdiText("—") != nullptr, pomlcka);
  }
}

// With 30 groups 24 rows and cards are drawn; the 24th has no id (its id would be "← Skupiny"), the
// others open their group.
TEST_F(StrojeKonzole, SkupinyNejvysDvacetCtyri) {
  nastav(60, 30);
  s->spravce = true;
  const SeznamSkupin sk = s->seberSkupiny();
  ASSERT_EQ(sk.pocet, 24);
  zacni();
  kresliSeznamPoSkupinach(k, 268, 178, 972, sk);
  EXPECT_EQ(registrovane(idy::ZalozkySkupin), rozsah(idy::ZalozkySkupin(1), idy::VsechnySkupiny));
  EXPECT_FALSE(registrovano(idy::VsechnySkupiny));
  EXPECT_TRUE(s->sloupecTechniku);
  EXPECT_NE(p.najdiText("G23"), nullptr);
  zacni();
  kresliDlazdice(k, 268, 178, 972, sk);
  EXPECT_EQ(registrovane(idy::ZalozkySkupin), rozsah(idy::ZalozkySkupin(1), idy::VsechnySkupiny));
  EXPECT_NE(p.najdiText("G23"), nullptr);
  // Explicit places: those groups in that order, nothing else.
  const int mista[] = {5, 2, 99};
  zacni();
  kresliDlazdice(k, 268, 178, 972, sk, mista);
  EXPECT_EQ(registrovane(idy::ZalozkySkupin), (std::vector<int>{idy::idSkupiny(2), idy::idSkupiny(5)}));
  EXPECT_EQ(slot(idy::idSkupiny(5)).vlevo, 268);
}

TEST_F(StrojeKonzole, KartaSkupiny) {
  s->kresleniNabidkaStavu("online\t● Online");
  nastavStroje({{.zakaznik = "Alfa", .technici = "Eva\nJan\nPetr", .glyf = "●", .skupina = "online"},
                {.zakaznik = "Alfa", .glyf = "◐", .skupina = "v_relaci"},
                {.zakaznik = "Alfa", .glyf = "●", .skupina = "online"}});
  zacni();
  kresliDlazdice(k, 268, 178, 972, s->seberSkupiny());
  const float c = (972 - 28) / 3.0f;
  EXPECT_EQ(slot(idy::idSkupiny(0)), (Obdelnik{268, 178, 268 + c, 178 + 147}));
  EXPECT_EQ(vyplnena({268, 178, 268 + c, 325})->barva, rgb(0x2A2214));
  EXPECT_NE(p.najdiText("3 stroje"), nullptr);
  const auto* cip1 = p.najdiText("● 2");
  const auto* cip2 = p.najdiText("◐ 1");
  ASSERT_TRUE(cip1 && cip2);
  EXPECT_EQ(cip1->barva, rgb(0x3EDCB4));
  EXPECT_EQ(cip2->obd.l, cip1->obd.r - 4 + 14);
  const auto* technici = p.najdiText("Eva  Jan");
  const auto* dalsi = p.najdiText("+1");
  ASSERT_TRUE(technici && dalsi);
  EXPECT_FLOAT_EQ(dalsi->obd.l, 268 + 18 + 8 * 6 + 8);
}

}  // namespace
}  // namespace okno
