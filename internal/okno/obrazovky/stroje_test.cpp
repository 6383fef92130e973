// The machines section: count line and breadcrumb, filter chips and their menus, the range checks
// that repair stale choices, the choice of renderer and the empty states.
#include "okno/obrazovky/stroje.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/stroje_test.hpp"

namespace okno {
namespace {

struct SekceStroju : SeStroji {
  Konzole m = rozvrzeniKonzole(1280, 800);
  void kresli() {
    zacni();
    kresliSekciStroju(k, m);
  }
  // The rows of the open menu as "text|hint|checked".
  std::vector<std::string> nabidka() const {
    std::vector<std::string> v;
    for (int i = 0; i < s->pocetPolozekNabidky; ++i) {
      const auto& r = s->polozkyNabidky[static_cast<std::size_t>(i)];
      v.push_back(std::string(r.text.pohled()) + "|" + std::string(r.napoveda.pohled()) + (r.zaskrtnuto ? "|✓" : ""));
    }
    return v;
  }
};

TEST_F(SekceStroju, RadekPoctuAViditelneCipy) {
  struct P {
    const char* jmeno;
    std::vector<StrojProOkno> stroje;
    std::string_view hledani;
    const char* radek;
    bool cipSkupiny, cipTechnika;
  } pripady[] = {
      {"jedna skupina",
       {{.zakaznik = "A"}, {.zakaznik = "A"}, {.zakaznik = "A"}, {.zakaznik = "A"}, {.zakaznik = "A"}},
       "",
       "1 skupina · 5 strojů",
       false,
       false},
      {"dvě skupiny, jeden technik",
       {{.zakaznik = "A", .technici = "Eva"}, {.zakaznik = "B"}, {}, {}, {}},
       "",
       "2 skupiny · 5 strojů",
       true,
       true},
      {"filtrovaný seznam",
       {{.nazev = "ab1"}, {.nazev = "ab2"}, {.nazev = "x"}, {.nazev = "y"}},
       "ab",
       "2 ze 4",
       false,
       false},
  };
  for (const P& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    nastavStroje(c.stroje);
    s->hledani.nastav(c.hledani);
    kresli();
    EXPECT_NE(p.najdiText(c.radek), nullptr);
    EXPECT_TRUE(registrovano(idy::KotvyNabidek(0)));
    EXPECT_EQ(registrovano(idy::KotvyNabidek(1)), c.cipSkupiny);
    EXPECT_EQ(registrovano(idy::KotvyNabidek(2)), c.cipTechnika);
    EXPECT_EQ(registrovano(idy::ZrusitFiltryStroju), !c.hledani.empty());
  }
}

TEST_F(SekceStroju, StitekStavuBezZnaku) {
  nastavStroje({{.skupina = "online"}});
  s->kresleniNabidkaStavu("online\t● Online\nspi\t◐Spí\nx\tbez znaku");
  for (const auto& [filtr, stitek] : std::vector<std::pair<int, std::string>>{
           {0, "Stav: vše"}, {1, "Stav: Online"}, {2, "Stav: ◐Spí"}, {3, "Stav: bez znaku"}, {9, "Stav: vše"}}) {
    s->filtrStavu = filtr;
    kresli();
    EXPECT_NE(p.najdiText(stitek), nullptr) << filtr;
  }
}

// The menus count over the machines of the opened group (groups: over all), 23 entries at most
// after the "all" row; a technician counts for the exact name only.
TEST_F(SekceStroju, NabidkyCipu) {
  std::vector<std::string> jmena;
  for (int i = 0; i < 25; ++i) jmena.push_back("T" + std::to_string(i));
  std::string vsichni;
  for (const auto& j : jmena) vsichni += j + "\n";
  nastavStroje({{.zakaznik = "A", .technici = "Jan Novák", .skupina = "online"},
                {.zakaznik = "A", .technici = "Jan", .skupina = "spi"},
                {.zakaznik = "B", .technici = vsichni, .skupina = "online"}});
  s->kresleniNabidkaStavu("online\t● Online\nspi\t◐ Spí");

  s->kotvaNabidky = idy::KotvyNabidek(0);
  kresli();
  EXPECT_EQ(nabidka(), (std::vector<std::string>{"Všechny stavy|3|✓", "● Online|2", "◐ Spí|1"}));
  EXPECT_EQ(s->polozkyNabidky[1].id, idy::FiltrStroju(1));

  s->kotvaNabidky = idy::KotvyNabidek(1);
  s->filtrSkupiny = 2;
  kresli();
  EXPECT_EQ(nabidka(), (std::vector<std::string>{"Všechny skupiny|3", "A|2", "B|1|✓"}));

  s->filtrSkupiny = 0;
  s->kotvaNabidky = idy::KotvyNabidek(2);
  kresli();
  ASSERT_EQ(s->pocetVolebTechniku, 24);
  const auto radky = nabidka();
  ASSERT_EQ(radky.size(), 24u);
  EXPECT_EQ(radky[1], "Jan Novák|1");
  EXPECT_EQ(radky[2], "Jan|1");
  EXPECT_EQ(radky[23], "T20|1");
  EXPECT_EQ(s->polozkyNabidky[23].id, idy::DruhyFiltrStroju(23));

  // Counted within the opened group.
  s->seznamSkupin = true;
  s->otevrenaSkupina = 1;
  s->kotvaNabidky = idy::KotvyNabidek(0);
  kresli();
  EXPECT_EQ(nabidka(), (std::vector<std::string>{"Všechny stavy|2|✓", "● Online|1", "◐ Spí|1"}));
}

TEST_F(SekceStroju, ZastaraleVolbySeOpravi) {
  nastavStroje({{.zakaznik = "A"}, {.zakaznik = "B"}});
  s->seznamSkupin = true;
  s->filtrSkupiny = s->otevrenaSkupina = 3;
  s->filtrTechnika = 1;
  kresli();
  EXPECT_EQ(s->filtrSkupiny, 0);
  EXPECT_EQ(s->otevrenaSkupina, 0);
  EXPECT_EQ(s->filtrTechnika, 0);
  // An opened group beyond the list with a valid group filter: both cleared, and the same frame
  // shows the filters and all groups.
  s->filtrSkupiny = 1;
  s->otevrenaSkupina = 5;
  kresli();
  EXPECT_EQ(s->filtrSkupiny, 0);
  EXPECT_EQ(s->otevrenaSkupina, 0);
  EXPECT_TRUE(registrovano(idy::KotvyNabidek(0)));
  EXPECT_EQ(registrovane(idy::ZalozkySkupin), (std::vector<int>{idy::idSkupiny(0), idy::idSkupiny(1)}));
}

// An opened group shows its breadcrumb and machines; a search text shows every match flat and
// keeps the group for when the search is cleared.
TEST_F(SekceStroju, OtevrenaSkupinaAHledani) {
  nastavStroje({{.nazev = "a1", .zakaznik = "A"}, {.nazev = "a2", .zakaznik = "B"}, {.nazev = "x", .zakaznik = "A"}});
  s->seznamSkupin = true;
  kresli();
  EXPECT_EQ(registrovane(idy::ZalozkySkupin), (std::vector<int>{idy::idSkupiny(0), idy::idSkupiny(1)}));
  s->otevrenaSkupina = 1;
  kresli();
  const float x = m.L + 6 * 19 * 0.5f + 12;  // "Stroje" in slot 4
  EXPECT_EQ(slot(idy::VsechnySkupiny), (Obdelnik{x, 70, x + 9 * 6 + 4, 94}));
  EXPECT_EQ(registrovane(idy::KartaStroje), (std::vector<int>{idy::KartaStroje(0), idy::KartaStroje(2)}));
  s->hledani.nastav("a");
  kresli();
  EXPECT_FALSE(registrovano(idy::VsechnySkupiny));
  EXPECT_EQ(registrovane(idy::KartaStroje), (std::vector<int>{idy::KartaStroje(0), idy::KartaStroje(1)}));
  EXPECT_EQ(s->otevrenaSkupina, 1);
}

TEST_F(SekceStroju, PrazdnaStavyAPozvani) {
  kresli();
  EXPECT_NE(p.najdiText("Zatím žádné bezobslužné stroje.\nTrvalý přístup si zapne zákazník sám — pošlete mu pozvánku."),
            nullptr);
  EXPECT_FALSE(registrovano(idy::Pozvat));
  EXPECT_EQ(p.najdiText("Pozvat počítač"), nullptr);
  s->smiPozvat = true;
  nastavStroje({{.nazev = "PC"}});
  s->hledani.nastav("zzz");
  kresli();
  EXPECT_TRUE(registrovano(idy::Pozvat));
  EXPECT_NE(p.najdiText("Nic pro „zzz“.\n\nZkuste kratší část názvu nebo jméno počítače."), nullptr);
  s->hledani.vyprazdni();
  s->seznamSkupin = true;
  kresli();
  EXPECT_NE(p.najdiText("Žádné stroje nemají skupinu.\nPřepněte na „Vše“."), nullptr);
}

}  // namespace
}  // namespace okno
