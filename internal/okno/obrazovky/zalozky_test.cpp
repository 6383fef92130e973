// The tab bar: widths and how many tabs fit, what a tab shows at its width, the drag preview, the
// detached window's strip and the caption buttons.
#include "okno/obrazovky/zalozky.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/malir_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

struct Zalozky : MalirTest {
  std::vector<std::string> jmena;

  void zalozky(int n, int aktivni, bool vytrzene = false) {
    jmena.clear();
    for (int i = 0; i < n; ++i) jmena.push_back("Stroj " + std::to_string(i));
    std::vector<ZalozkaProOkno> r;
    for (int i = 0; i < n; ++i) r.push_back({.nazev = jmena[i], .cas = "12:30"});
    if (vytrzene) s->kresleniZalozkyVytrzene(r, aktivni);
    else s->kresleniZalozky(r, aktivni);
  }
  void kresli(float w, bool vytrzene = false) {
    s->kreslimVytrzene = vytrzene;
    novySnimek();
    kresliZalozky(k, w, false);
  }
};

TEST_F(Zalozky, OsmZalozekVUzkemOkneKresliJenTyCoSeVejdou) {
  zalozky(8, 0);
  kresli(1000);
  const PasZalozek& pas = s->pasyZalozek[0];
  EXPECT_FLOAT_EQ(pas.zacatek, 188);
  EXPECT_FLOAT_EQ(pas.krok, 124);  // 74.75 clamped to 120, + 4
  EXPECT_EQ(pas.pocet, 5);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(je(idy::Zalozky(i)), i < 5) << i;
  EXPECT_FLOAT_EQ(slot(idy::Zalozky(4)).vlevo, 188 + 4 * 124);
  EXPECT_FLOAT_EQ(slot(idy::Zalozky(4)).vpravo, 804);
  EXPECT_TRUE(je(idy::ZalozkaDomov));
  EXPECT_TRUE(je(idy::ZavritZalozku(0))) << "the active tab keeps its cross at 120";
  EXPECT_FALSE(je(idy::ZavritZalozku(1)));
  // The cross wins over its tab in the hit test.
  const Obdelnik& x = slot(idy::ZavritZalozku(0));
  EXPECT_EQ(z.kresleniCoJePod(static_cast<int>(x.vlevo) + 2, 20), idy::ZavritZalozku(0));
}

// What a tab shows follows its width: the time text from 150, the cross from 132 or when active.
TEST_F(Zalozky, CasAKrizekPodleSirky) {
  struct Pripad {
    const char* jmeno;
    int pocet;
    float w;
    int aktivni;
    float sirka;
    bool cas, krizek;
  };
  const Pripad pripady[] = {
      {"jedna v širokém okně", 1, 1600, -1, 208, true, true},
      {"130 nevybraná", 2, 638, -1, 130, false, false},
      {"130 vybraná", 2, 638, 0, 130, false, true},
      {"150 nevybraná", 2, 678, -1, 150, true, true},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    zalozky(c.pocet, c.aktivni);
    kresli(c.w);
    const Obdelnik& r = slot(idy::Zalozky(0));
    EXPECT_FLOAT_EQ(r.vpravo - r.vlevo, c.sirka);
    EXPECT_EQ(p.najdiText("12:30") != nullptr, c.cas);
    EXPECT_EQ(je(idy::ZavritZalozku(0)), c.krizek);
    EXPECT_NE(p.najdiText("Stroj 0"), nullptr);
  }
}

// Files tabs carry the files title and never the time; the home tab is selected while no valid
// tab is active.
TEST_F(Zalozky, ZalozkaSouboruADomov) {
  std::vector<ZalozkaProOkno> r{{.nazev = "Recepce", .cas = "5min", .soubory = true}};
  s->kresleniZalozky(r, 7);
  kresli(1600);
  EXPECT_NE(p.najdiText("Soubory · Recepce"), nullptr);
  EXPECT_NE(p.najdiText("⇅"), nullptr);
  EXPECT_EQ(p.najdiText("5min"), nullptr);
  const auto* domov = p.najdiText("Vorlanex");
  ASSERT_NE(domov, nullptr);
  EXPECT_EQ(domov->barva, rgb(0xF2F6FB)) << "index 7 of one tab: home is the active one";
}

TEST_F(Zalozky, TazenaZalozkaZaPoslednimMistemPadneNaPosledni) {
  zalozky(3, 0);
  kresli(1600);
  const PasZalozek pas = s->pasyZalozek[0];
  ASSERT_EQ(pas.pocet, 3);
  s->tahZalozky = {.ceka = true, .pohyb = true, .okno = 0, .od = 1, .uchop = 10, .startX = 0, .aktualniX = 5000};
  kresli(1600);
  const float posledni = pas.zacatek + 2 * pas.krok;
  EXPECT_FLOAT_EQ(slot(idy::Zalozky(1)).vlevo, posledni) << "dragged tab clamped to the last slot";
  EXPECT_FLOAT_EQ(slot(idy::Zalozky(0)).vlevo, pas.zacatek);
  EXPECT_FLOAT_EQ(slot(idy::Zalozky(2)).vlevo, pas.zacatek + pas.krok) << "the others close up in order";
  // The inactive dragged tab gets its card under it, drawn last.
  const auto karta =
      std::find_if(p.tahy.begin(), p.tahy.end(), [](const Zaznam::Tah& t) { return t.barva == rgb(0x121922); });
  ASSERT_NE(karta, p.tahy.end());
  EXPECT_FLOAT_EQ(karta->obd.l, posledni);
  std::string posledniTitulek;
  for (const std::string& t : p.texty())
    if (t.starts_with("Stroj")) posledniTitulek = t;
  EXPECT_EQ(posledniTitulek, "Stroj 1") << "the dragged tab is drawn over the others";
  int od = -1, kam = -1;
  ASSERT_TRUE(s->kresleniPustZalozku(od, kam));
  EXPECT_EQ(kam, 2) << "the drop lands where the preview showed it";
}

TEST_F(Zalozky, VytrzeneOknoBezDomovaOdOsmi) {
  zalozky(2, 0, true);
  kresli(800, true);
  EXPECT_FALSE(je(idy::ZalozkaDomov));
  EXPECT_FLOAT_EQ(slot(idy::Zalozky(0)).vlevo, 8);
  EXPECT_FLOAT_EQ(s->pasyZalozek[1].zacatek, 8);
  EXPECT_EQ(s->pasyZalozek[0].pocet, 0) << "the main window's strip is left alone";
}

TEST_F(Zalozky, TlacitkaOknaACelaObrazovka) {
  for (const bool cela : {false, true}) {
    SCOPED_TRACE(cela);
    s->celaObrazovka = cela;
    kresli(1200);
    EXPECT_FLOAT_EQ(slot(idy::Zavrit).vlevo, 1154);
    EXPECT_EQ(je(idy::Maximalizovat), !cela);
    EXPECT_EQ(je(idy::Minimalizovat), !cela);
    if (!cela) { EXPECT_FLOAT_EQ(slot(idy::Minimalizovat).vlevo, 1062); }
  }
}

// Drawn pixels: the hovered close button turns red, the selected tab has its fill, the bar's
// bottom line.
TEST_F(Zalozky, PixelyNajetehoZavreniAVybraneZalozky) {
  platno::Obraz o(1200, 60);
  Snimek ko{*s, z, o.platno()};
  zalozky(1, 0);
  o.platno().transformace(1, 0, 0);
  z.zacniKresleni();
  kresliZalozky(ko, 1200, false);
  z.kresleniNastavNad(1180, 5, false, false);
  z.zacniKresleni();
  kresliZalozky(ko, 1200, false);
  EXPECT_EQ(o.pixel(1180, 5), rgb(0xC42B1C));
  EXPECT_EQ(o.pixel(1110, 5), rgb(0x070C14));
  EXPECT_EQ(o.pixel(200, 30), rgb(0x0C121C));
  EXPECT_EQ(o.pixel(600, 40), rgb(0x141B26));
}

}  // namespace
}  // namespace okno
