// The file pane on the recording canvas (every Cascadia 12 character 6 wide, Segoe 11 5.5): the
// breadcrumb of Linux paths, what a narrow pane drops, scrolling, empty and error states, footer.
#include "okno/obrazovky/panel_souboru.hpp"

#include <gtest/gtest.h>

#include <string>

#include "okno/obrazovky/malir_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

struct Panel : MalirTest {
  void SetUp() override {
    MalirTest::SetUp();
    s->kresleniSouboryOtevri("Recepce");
  }
  // n files "soubor-i" (selected where vybrane says), after the folders of `slozky`.
  void vypis(int panel, std::string_view cesta, int n, std::string_view slozky = "", int vybranych = 0) {
    std::string t = "a\t..\t\t\n";
    t += slozky;
    for (int i = 0; i < n; ++i) t += "s\tsoubor-" + std::to_string(i) + "\t12 kB\t1. 2. 2025\n";
    s->kresleniSouboryPanel(panel, cesta, VypisPanelu::rozeber(t), "");
    for (int i = 0; i < vybranych; ++i) s->panely[panel].vypis.radek(i).vybrano = true;
  }
  void kresli(int panel, Obdelnik r) {
    novySnimek();
    kresliPanelSouboru(k, panel, r);
  }
};

TEST_F(Panel, DrobeckovaNavigaceLinuxoveCesty) {
  struct Pripad {
    const char* jmeno;
    int panel;
    std::string cesta;
    float sirka;
    int tlacitek;                   // buttons drawn before the current folder
    std::string prvniText;          // first text of the breadcrumb
    std::string posledni;           // the current folder as drawn
    std::string cestaDoPosledniho;  // where the last button leads
  };
  const std::string dlouha = std::string("abcdefghij") + "abcdefghij" + "abcdefghij" + "abcdefghij";
  std::string hluboka;
  for (int i = 1; i <= 19; ++i) hluboka += "/s" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  const Pripad pripady[] = {
      {"tři složky", 0, "/home/anna/Dokumenty", 700, 3, "/", "Dokumenty", "/home/anna"},
      {"druhý panel", 1, "/srv//data/", 700, 2, "/", "data", "/srv"},
      {"kořen", 0, "/", 700, 0, "/", "/", ""},
      {"disky", 0, "", 700, 0, "Disky", "Disky", ""},
      {"hluboká cesta", 0, hluboka, 700, 15, "…", "s19", hluboka.substr(0, hluboka.size() - 4)},
      {"úzký panel", 0, "/x/" + dlouha, 200, 0, "…" + dlouha.substr(24), "…" + dlouha.substr(24), ""},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    vypis(c.panel, c.cesta, 1);
    kresli(c.panel, {0, 0, c.sirka, 600});
    int tlacitek = 0;
    for (int i = 0; i < 16; ++i) tlacitek += je(idy::SegmentCesty(16 * c.panel + i)) ? 1 : 0;
    EXPECT_EQ(tlacitek, c.tlacitek);
    EXPECT_FALSE(je(idy::SegmentCesty(16 * (1 - c.panel)))) << "the other pane's ids stay free";
    // Breadcrumb texts are the Cascadia 12 ones.
    std::vector<const Zaznam::Tah*> drobky;
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Text && t.pismo.rodina == std::string("Cascadia Mono") && t.pismo.vyska == 12)
        drobky.push_back(&t);
    ASSERT_FALSE(drobky.empty());
    EXPECT_EQ(drobky.front()->text, c.prvniText);
    EXPECT_EQ(drobky.back()->text, c.posledni);
    EXPECT_EQ(drobky.back()->barva, rgb(0xF2F6FB));
    if (c.tlacitek > 0) {
      const auto kam = s->kresleniSouboryCestaDo(c.panel, c.tlacitek - 1);
      ASSERT_TRUE(kam.has_value());
      EXPECT_EQ(*kam, c.cestaDoPosledniho);
      // A button is its text widened by 4 and inset 3 from the box.
      const Obdelnik& r = slot(idy::SegmentCesty(16 * c.panel));
      EXPECT_FLOAT_EQ(r.nahore, 95);
      EXPECT_FLOAT_EQ(r.dole, 117);
      if (c.prvniText == "/") {
        EXPECT_EQ(s->kresleniSouboryCestaDo(c.panel, 0).value_or("?"), "/") << "the first button is the root";
        EXPECT_FLOAT_EQ(r.vpravo - r.vlevo, 6 + 8);
      }
    }
    EXPECT_LE(drobky.back()->obd.l + p.zmer(c.posledni, drobky.back()->pismo), c.sirka - 20);
  }
}

// Below 460 units of row width the date column goes and the name column grows by 128; the search
// box needs 80 units; place chips that do not fit are left out with all after them.
TEST_F(Panel, UzkyPanelZtraciDatumHledaniAMista) {
  struct Pripad {
    float sirka;
    bool datum, hledani;
    int mist;
  };
  const Pripad pripady[] = {
      {700, true, true, 5}, {440, false, true, 5}, {330, false, false, 4}, {200, false, false, 2}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.sirka);
    vypis(0, "/home", 3);
    kresli(0, {0, 0, c.sirka, 600});
    EXPECT_EQ(text("1. 2. 2025") != nullptr, c.datum);
    EXPECT_EQ(je(idy::PoleHledaniPanelu(0)), c.hledani);
    int mist = 0;
    for (int m = 0; m < 6; ++m) mist += je(idy::ZnameMisto(m)) ? 1 : 0;
    EXPECT_EQ(mist, c.mist);
    const auto* jmeno = text("soubor-0");
    ASSERT_NE(jmeno, nullptr);
    EXPECT_FLOAT_EQ(jmeno->obd.r, c.sirka - 1 - (c.datum ? 226 : 98));
    EXPECT_TRUE(je(idy::Razeni(0)) && je(idy::Razeni(1)));
  }
}

TEST_F(Panel, PrazdnaSlozkaAChybaVypisu) {
  vypis(0, "/home", 0);
  kresli(0, {0, 0, 700, 600});
  EXPECT_NE(text("Složka je prázdná"), nullptr);
  EXPECT_NE(text("Nic není vybrané"), nullptr);
  s->kresleniSouboryPanel(1, "/root", VypisPanelu::rozeber("s\tx\t1\t2\n"), "Přístup odepřen");
  kresli(1, {0, 0, 700, 600});
  const auto* chyba = text("Přístup odepřen");
  ASSERT_NE(chyba, nullptr);
  EXPECT_EQ(chyba->zarovnani, platno::Zarovnani::NaStred);
  EXPECT_EQ(text("x"), nullptr) << "the error stands in place of the rows";
  EXPECT_EQ(text("Složka je prázdná"), nullptr);
}

// At the end of 1,500 rows the ids count from the first visible row; a smaller pane clamps the
// offset it kept.
TEST_F(Panel, PosunNaKonecDlouhehoVypisu) {
  vypis(1, "/data", 1500, "", 0);
  PanelSouboru& ps = s->panely[1];
  ps.posun = 1e9f;
  kresli(1, {0, 0, 700, 600});  // list 127..568: 441 units
  EXPECT_FLOAT_EQ(ps.maxPosun, 1500 * 36 - 441);
  EXPECT_FLOAT_EQ(ps.posun, ps.maxPosun);
  EXPECT_EQ(ps.prvniViditelny, static_cast<int>(ps.maxPosun / 36));
  int radku = 0, posledni = 0;
  for (int id = idy::RadekSouboru(1000); id <= idy::RadekSouboru.posledni(); ++id)
    if (je(id)) ++radku, posledni = id;
  EXPECT_EQ(radku, 13);
  EXPECT_LT(posledni, idy::RadekSouboru(1000) + 20);
  EXPECT_FALSE(je(idy::RadekSouboru(0)));
  EXPECT_NE(text("soubor-1499"), nullptr);
  EXPECT_EQ(text("soubor-1000"), nullptr) << "only rows in view are drawn";
  // Registered rows are cut to the list, never over the footer.
  for (int id = idy::RadekSouboru(1000); id <= posledni; ++id)
    if (je(id)) { EXPECT_LE(slot(id).dole, 568); }
  EXPECT_TRUE(je(idy::Posuvnik(1)));
  EXPECT_FLOAT_EQ(ps.drahaDole, 564);
  EXPECT_FLOAT_EQ(slot(idy::RadekSouboru(1000)).vpravo, 685) << "rows leave room for the scroll bar";

  ps.posun = 1e9f;
  vypis(1, "/data", 20);
  ps.posun = 1e9f;
  kresli(1, {0, 0, 700, 1000});
  EXPECT_FLOAT_EQ(ps.posun, 0) << "everything fits: nothing to scroll";
  EXPECT_FALSE(je(idy::Posuvnik(1)));
  EXPECT_FLOAT_EQ(ps.drahaNahore, 0);
  EXPECT_FLOAT_EQ(slot(idy::RadekSouboru(1000)).vpravo, 699);
}

TEST_F(Panel, PataPocitaVybraneATextVolna) {
  struct Pripad {
    int vybranych;
    std::string text;
    std::uint32_t barva;
  };
  const Pripad pripady[] = {{1, "1 vybraný", 0xC3CEDC}, {3, "3 vybrané", 0xC3CEDC}, {7, "7 vybraných", 0xC3CEDC}};
  for (const auto& c : pripady) {
    vypis(0, "/home", 300, "", c.vybranych);
    s->kresleniSouboryVolno(0, "12 GB volno");
    s->panely[0].posun = 5000;  // selected rows scrolled out of view still count
    kresli(0, {0, 0, 700, 600});
    const auto* t = text(c.text);
    ASSERT_NE(t, nullptr) << c.text;
    EXPECT_EQ(t->barva, rgb(c.barva));
    ASSERT_NE(text("12 GB volno"), nullptr);
    EXPECT_EQ(text("12 GB volno")->zarovnani, platno::Zarovnani::Vpravo);
  }
}

// The edited row shows the field (5103) instead of its name and id; the up button only with a
// parent; pixels of the selected row and of the active pane's border.
TEST_F(Panel, PrejmenovaniNahoruAPixely) {
  vypis(0, "/home", 3, "", 1);
  s->soubory.prejmenovaniPanel = 0;
  s->soubory.prejmenovaniRadek = 1;
  kresli(0, {0, 0, 700, 600});
  EXPECT_TRUE(je(idy::PolePrejmenovani));
  EXPECT_FLOAT_EQ(slot(idy::PolePrejmenovani).nahore, 127 + 36 + 5);
  EXPECT_TRUE(je(idy::RadekSouboru(0)));
  EXPECT_FALSE(je(idy::RadekSouboru(1)));
  EXPECT_EQ(text("soubor-1"), nullptr);
  EXPECT_TRUE(je(idy::NadrazenaSlozka(0)));
  s->kresleniSouboryPanel(0, "/", VypisPanelu::rozeber("s\tsoubor\t1\t\n"), "");
  kresli(0, {0, 0, 700, 600});
  EXPECT_FALSE(je(idy::NadrazenaSlozka(0)));

  platno::Obraz o(720, 620);
  Snimek ko{*s, z, o.platno()};
  vypis(0, "/home", 3, "", 1);
  s->soubory.prejmenovaniPanel = -1;
  s->soubory.aktivni = 0;
  z.zacniKresleni();
  kresliPanelSouboru(ko, 0, {10, 10, 710, 610});
  EXPECT_EQ(o.pixel(400, 10 + 127 + 10), rgb(0x202A38)) << "selected row";
  EXPECT_EQ(o.pixel(400, 10 + 127 + 36 + 10), rgb(0x0C121C)) << "unselected row";
  kresli(0, {0, 0, 700, 600});
  EXPECT_EQ(p.tahy.back().druh, Zaznam::Druh::Obrys);
  EXPECT_EQ(p.tahy.back().barva, rgb(0x2E3A4C)) << "the active pane's border, drawn last";
  kresli(1, {0, 0, 700, 600});
  EXPECT_EQ(p.tahy.back().barva, rgb(0x1A2230));
}

}  // namespace
}  // namespace okno
