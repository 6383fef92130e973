// The sessions section: the count line, page size and page repair, portal paging, the scrolled
// table, the columns and chips an administrator gets, chips wrapping, menus and the empty states.
#include <gtest/gtest.h>

#include <string>

#include "okno/obrazovky/technik_test.hpp"

namespace okno {
namespace {

struct SRelacemi : SKonzoli {
  std::vector<std::string> jmena;  // keep the texts alive for the records
  void SetUp() override {
    SKonzoli::SetUp();
    s->sekce = 2;
  }
  // n rows `dni` days old, every one with an action; customer and technician of row i by the callbacks.
  void radky(int n, int dni = 0, std::string (*zakaznik)(int) = nullptr, std::string (*technik)(int) = nullptr) {
    jmena.clear();
    jmena.reserve(3 * static_cast<std::size_t>(n));
    std::vector<RelaceProOkno> r;
    for (int i = 0; i < n; ++i) {
      jmena.push_back("Stroj " + std::to_string(i));
      const std::string& nazev = jmena.back();
      jmena.push_back(zakaznik ? zakaznik(i) : "Firma");
      const std::string& z = jmena.back();
      jmena.push_back(technik ? technik(i) : "Jan");
      r.push_back({.nazev = nazev,
                   .stav = "ended",
                   .zakaznik = z,
                   .glyf = "✓",
                   .akce = "Otevřít",
                   .technik = jmena.back(),
                   .dni = dni,
                   .strojId = 1,
                   .druhAkce = DruhTlacitka::Otevrit,
                   .znak = ZnakRadku::Hotovo});
    }
    relace(r);
  }
  int akci() const {
    int n = 0;
    for (int id = idy::OtevritRelaci.od; id <= idy::OtevritRelaci.posledni(); ++id) n += registrovano(id);
    return n;
  }
  float horniRadkaTabulky() const {  // the table's header text "STROJ" (upper-cased by the table)
    const auto* t = p.najdiText("STROJ");
    return t ? t->obd.t : -1;
  }
};

// "Celá historie" alone counts like nouns do; any other filter gives "P z všech".
TEST_F(SRelacemi, RadekPoctu) {
  struct Pripad {
    int radku, kdy;
    bool hledat;
    const char* text;
  };
  const Pripad pripady[] = {
      {12, 3, false, "12 relací"}, {3, 3, false, "3 relace"},
      {1, 3, false, "1 relace"},   {5, 0, false, "5 za posledních 7 dní"},
      {5, 1, false, "5 dnes"},     {5, 2, false, "5 za posledních 30 dní"},
      {4, 3, true, "2 z 4"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.text);
    radky(c.radku);
    s->filtrKdy = c.kdy;
    s->hledani.nastav(c.hledat ? "stroj 1" : "");  // "Stroj 1" of 4 rows... and none else
    if (c.hledat) s->relace[3].nazev.nastav("Stroj 10");
    nakresli();
    EXPECT_TRUE(nakresleno(c.text));
  }
}

// Page size 30 counts as 10; a page beyond the last after the rows shrank moves to the last.
TEST_F(SRelacemi, VelikostAOpravaStranky) {
  radky(25);
  s->relaciNaStranku = 30;
  s->stranaRelaci = 7;
  nakresli(1280, 2000);
  EXPECT_EQ(s->stranaRelaci, 2);
  EXPECT_EQ(akci(), 5);
  EXPECT_TRUE(registrovano(idy::OtevritRelaci(24)));
  EXPECT_EQ(s->relaciVeFiltru, 25);
  s->stranaRelaci = 0;
  nakresli(1280, 2000);
  EXPECT_EQ(akci(), 10);
  EXPECT_TRUE(registrovano(idy::OtevritRelaci(0)) && !registrovano(idy::OtevritRelaci(10)));
}

// Under portal paging the page is the first rows the portal sent and the pager counts its total.
TEST_F(SRelacemi, StrankovaniPortalem) {
  radky(20);
  s->kresleniRelaceStranka(57, true);
  s->stranaRelaci = 2;
  nakresli(1280, 2000);
  EXPECT_EQ(s->relaciVeFiltru, 57);
  EXPECT_EQ(s->stranaRelaci, 2);
  EXPECT_EQ(akci(), 10);
  EXPECT_TRUE(registrovano(idy::OtevritRelaci(0)) && registrovano(idy::OtevritRelaci(9)));
}

// Twenty rows in a 600-high window: the table is clipped to the band and scrolls, rows outside the
// band register nothing, the offset never passes the overflow. T0 = 106 + 58 + 14 = 178.
TEST_F(SRelacemi, RolovanaTabulka) {
  radky(20);
  s->relaciNaStranku = 20;
  s->posunRelaci = 10000;
  nakresli(1280, 600);
  const float v = 600 - 178 - 96, k = 48 * 20 + 52;
  EXPECT_FLOAT_EQ(s->mezPosunuRelaci, k - v);
  EXPECT_FLOAT_EQ(s->posunRelaci, k - v);
  for (int id = idy::OtevritRelaci(0); id <= idy::OtevritRelaci(19); ++id)
    if (registrovano(id)) {
      EXPECT_GE(slot(id).nahore, 178) << id;
      EXPECT_LE(slot(id).dole, 178 + v) << id;
    }
  EXPECT_TRUE(registrovano(idy::OtevritRelaci(19)));
  EXPECT_FALSE(registrovano(idy::OtevritRelaci(0)));
  s->posunRelaci = 0;
  nakresli(1280, 600);
  EXPECT_TRUE(registrovano(idy::OtevritRelaci(0)));
  EXPECT_FALSE(registrovano(idy::OtevritRelaci(19)));
  nakresli(1280, 2000);
  EXPECT_EQ(s->posunRelaci, 0);
}

// Without administrator rights neither the "Technik" column nor its chip, whatever the rows hold.
TEST_F(SRelacemi, TechnikJenProSpravce) {
  radky(4, 0, nullptr, [](int i) { return std::string(i % 2 ? "Jan" : "Eva"); });
  for (bool spravce : {false, true}) {
    SCOPED_TRACE(spravce);
    s->spravce = spravce;
    nakresli();
    EXPECT_EQ(nakresleno("TECHNIK"), spravce);
    EXPECT_EQ(registrovano(idy::KotvyNabidek(6)), spravce);
    EXPECT_FALSE(registrovano(idy::KotvyNabidek(5))) << "one customer: no customer chip";
  }
}

// Wide chips wrap onto lines 44 apart; the bar grows and the table moves down with it.
TEST_F(SRelacemi, CipyNaDalsiRadky) {
  radky(3, 0, [](int i) { return i == 0 ? std::string(60, 'W') : "Firma " + std::to_string(i); });
  nakresli();
  const float uzky = horniRadkaTabulky();
  ASSERT_GT(uzky, 0);
  EXPECT_EQ(slot(idy::KotvyNabidek(3)).nahore, 118);
  s->filtrZakaznika.nastav(std::string(60, 'W'));
  nakresli(1000, 800);  // R − 132 = 848: "Skupina: …" no longer fits on line 0
  EXPECT_EQ(slot(idy::KotvyNabidek(5)).nahore, 118 + 44);
  EXPECT_EQ(slot(idy::KotvyNabidek(5)).vlevo, 200 + 20 + 14);
  EXPECT_EQ(horniRadkaTabulky(), uzky + 44);
  EXPECT_TRUE(registrovano(idy::ZrusitFiltryRelaci));
  EXPECT_EQ(slot(idy::ZrusitFiltryRelaci).nahore, 118 + 44);
}

// No rows and no filter: the plain panel. No rows with a filter: the bar and the no-match panel,
// whose button clears the filters; its explanation counts the filters.
TEST_F(SRelacemi, PrazdneStavy) {
  nakresli();
  EXPECT_TRUE(nakresleno("Zatím žádné relace.\nAž se k někomu připojíte, najdete to tady."));
  EXPECT_FALSE(registrovano(idy::ZrusitHledaniAFiltry));
  EXPECT_FALSE(registrovano(idy::PoleHledani));

  struct Pripad {
    int kdy, konec;
    const char* hledani;
    const char* vysvetleni;
    const char* tlacitko;
  };
  const Pripad pripady[] = {
      {3, 0, "", "Zapnutý je jeden filtr. Zkuste ho zrušit.", "Zrušit filtry"},
      {0, 0, "xyz", "Nic pro „xyz“. Zkuste kratší část názvu nebo kódu.", "Zrušit filtry"},
      {1, 2, "", "Zapnuty jsou 2 filtry. Zkuste některý zrušit.", "Zrušit filtry"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.vysvetleni);
    s->filtrKdy = c.kdy, s->filtrKonce = c.konec;
    s->hledani.nastav(c.hledani);
    nakresli();
    EXPECT_TRUE(nakresleno(c.vysvetleni));
    EXPECT_TRUE(nakresleno("Žádná relace neodpovídá filtrům"));
    EXPECT_TRUE(registrovano(idy::ZrusitHledaniAFiltry));
    EXPECT_TRUE(registrovano(idy::PoleHledani));
    bool vTlacitku = false;  // the bar's own "Zrušit filtry" link comes first
    for (const auto& t : p.tahy) vTlacitku |= t.text == c.tlacitko && t.obd == obd(slot(idy::ZrusitHledaniAFiltry));
    EXPECT_TRUE(vTlacitku) << "the label sits in the button";
  }
  // Rows only older than the default seven days: no filter set, history offered.
  s->filtrKdy = s->filtrKonce = 0;
  s->hledani.nastav("");
  radky(2, 20);
  nakresli();
  EXPECT_TRUE(nakresleno("Za posledních 7 dní žádná relace nebyla."));
  EXPECT_TRUE(nakresleno("Ukázat celou historii"));
}

// The date and customer chips' menus: rows in their order with counts over all loaded rows, ids and the check.
TEST_F(SRelacemi, NabidkyCipu) {
  std::vector<RelaceProOkno> r;
  for (int dni : {0, 0, 5, 10, 40}) {
    r.push_back({.nazev = "S", .stav = "ended", .glyf = "✓", .dni = dni, .znak = ZnakRadku::Hotovo});
  }
  relace(r);
  s->filtrKdy = 2;
  s->kresleniOtevriNabidku(idy::KotvyNabidek(3));
  nakresli();
  struct Radek {
    const char* text;
    const char* pocet;
    int id;
    bool zaskrtnuto;
  };
  const Radek ocekavane[] = {{"Dnes", "2", 2836, false},
                             {"Posledních 7 dní", "3", 2835, false},
                             {"Posledních 30 dní", "4", 2837, true},
                             {"Celá historie", "5", 2838, false}};
  ASSERT_EQ(s->pocetPolozekNabidky, 4);
  for (int i = 0; i < 4; ++i) {
    const auto& o = ocekavane[i];
    const auto& v = s->polozkyNabidky[static_cast<std::size_t>(i)];
    EXPECT_EQ(v.text.pohled(), o.text);
    EXPECT_EQ(v.napoveda.pohled(), o.pocet) << o.text;
    EXPECT_EQ(v.id, o.id);
    EXPECT_EQ(v.zaskrtnuto, o.zaskrtnuto) << o.text;
  }
  nakresli();
  EXPECT_EQ(s->pocetPolozekNabidky, 4) << "rebuilt, not appended, on every paint";

  // The customer menu: "all" with every loaded row, then each choice with its rows.
  s->relace[0].zakaznik.nastav("Beta");
  s->relace[1].zakaznik.nastav("Alfa");
  s->relace[2].zakaznik.nastav("Alfa");
  s->filtrKdy = 3;
  s->filtrZakaznika.nastav("Alfa");
  s->kresleniOtevriNabidku(idy::KotvyNabidek(5));
  nakresli();
  ASSERT_EQ(s->pocetPolozekNabidky, 3);
  const Radek zakaznici[] = {
      {"Všechny skupiny", "5", 2839, false}, {"Beta", "1", 2840, false}, {"Alfa", "2", 2841, true}};
  for (int i = 0; i < 3; ++i) {
    const auto& v = s->polozkyNabidky[static_cast<std::size_t>(i)];
    EXPECT_EQ(v.text.pohled(), zakaznici[i].text);
    EXPECT_EQ(v.napoveda.pohled(), zakaznici[i].pocet);
    EXPECT_EQ(v.id, zakaznici[i].id);
    EXPECT_EQ(v.zaskrtnuto, zakaznici[i].zaskrtnuto);
  }
}

}  // namespace
}  // namespace okno
