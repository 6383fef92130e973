// The search field and the filter chip in both looks, and the sessions filter over a few rows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "okno/obrazovky/prvky/konzole_test.hpp"

namespace okno {
namespace {

// At (100, 50); 14-unit text is 7 a character, so the caret of "abc" is at 100 + 12 + 21 + 1.
TEST_F(PrvkyKonzole, Hledani) {
  struct Pripad {
    const char* jmeno;
    bool tmavy;
    std::string text;
    bool aktivni;
    float w;
    std::string zastupny;
    float kurzor;  // 0: none
    bool napoveda, krizek;
    std::uint32_t vypln, obrys, barvaTextu;
  };
  const std::string dlouhy(23, 'x');  // caret at 274, within 32 of the right edge (300 − 32 = 268)
  // The 200-wide cases sit on both sides of the caret limit of 268: 22 characters put it at 100 +
  // 12 + 154 + 1 = 267, where it is drawn, and 23 at 274, where it is not. In the 150-wide case
  // the 29-character placeholder alone needs 203 of the 126 units there are, so the hint must go.
  const Pripad pripady[] = {
      {"prázdné s fokusem: nápověda bez kurzoru", true, "", true, 400, "Hledat stroj…", 0, true, false, 0x0C121C,
       0x1E7BE8, 0x6B7C92},
      {"text s fokusem", true, "abc", true, 400, "Hledat stroj…", 134, false, true, 0x0C121C, 0x1E7BE8, 0xF2F6FB},
      {"text bez fokusu", true, "abc", false, 400, "Hledat stroj…", 0, false, true, 0x0C121C, 0x141B26, 0xF2F6FB},
      {"22 znaků: kurzor ještě", true, std::string(22, 'x'), true, 200, "", 267, false, true, 0x0C121C, 0x1E7BE8,
       0xF2F6FB},
      {"plné pole: bez kurzoru, křížek zůstane", true, dlouhy, true, 200, "", 0, false, true, 0x0C121C, 0x1E7BE8,
       0xF2F6FB},
      {"úzké pole s dlouhým textem bez Ctrl+K", true, "", false, 150, "Hledat stroj, kód nebo popis…", 0, false, false,
       0x0C121C, 0x141B26, 0x6B7C92},
      {"světlé", false, "", false, 400, "Hledat stroj…", 0, true, false, 0xF2F6FB, 0xD8E2EE, 0x7C8CA0},
      {"světlé s textem", false, "abc", true, 400, "Hledat stroj…", 134, false, true, 0xF2F6FB, 0x1E7BE8, 0x0C1420},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    // Without a fresh recording, tahy.at(0) and at(1) below would still be the fill and outline of
    // the previous case; both checks rely on that draw order.
    znovu();
    s->obrazovka = c.tmavy ? obrazovka::Technik : obrazovka::Domov;
    s->hledani.nastav(c.text);
    s->hledaniAktivni = c.aktivni;
    EXPECT_EQ(kresliHledani(k, 100, 50, c.w, c.zastupny), 100 + c.w);
    const platno::Obd box{100, 50, 100 + c.w, 84};
    EXPECT_EQ(p.tahy.at(0).obd, box);
    EXPECT_EQ(p.tahy.at(0).barva, rgb(c.vypln));
    EXPECT_EQ(p.tahy.at(1).barva, rgb(c.obrys));
    EXPECT_EQ(slot(idy::PoleHledani).vpravo, 100 + c.w);
    EXPECT_EQ(s->obdelnikHledani.vpravo, 100 + c.w);
    EXPECT_EQ(s->obdelnikHledani.dole, 84);
    const auto& t = text(c.text.empty() ? c.zastupny : c.text);
    EXPECT_EQ(t.barva, rgb(c.barvaTextu));
    EXPECT_EQ(t.obd.l, 112);
    // The caret has no text to be found by, so it is recognised by its height: a fill from 50 + 9
    // = 59 to 50 + 25 = 75. Collecting the left edges in a list would also reveal a second caret.
    const auto kurzory = [&] {
      std::vector<float> v;
      for (const auto& x : p.tahy)
        if (x.druh == Zaznam::Druh::Vypln && x.obd.t == 59 && x.obd.b == 75) v.push_back(x.obd.l);
      return v;
    }();
    EXPECT_EQ(kurzory, c.kurzor > 0 ? std::vector<float>{c.kurzor} : std::vector<float>{});
    EXPECT_EQ(p.najdiText("Ctrl+K") != nullptr, c.napoveda);
    EXPECT_EQ(p.najdiText("✕") != nullptr, c.krizek);
    EXPECT_EQ(registrovano(idy::VymazatHledani), c.krizek);
    if (c.krizek) { EXPECT_EQ(slot(idy::VymazatHledani).vlevo, 100 + c.w - 26); }
  }
  // The cross lights up under the mouse.
  EXPECT_EQ(text("✕").barva, rgb(0x7C8CA0));
  // The last case leaves the light look, "abc" and a width of 400, so the cross spans 474 to 494
  // and 484 is its middle. Hovering is resolved against what the last paint registered, and the
  // new colour shows in the paint after it.
  nad(100 + 400 - 16, 60);
  znovu();
  kresliHledani(k, 100, 50, 400, "");
  EXPECT_EQ(text("✕").barva, rgb(0x0C1420));
}

// A long search text stays on one line inside the field.
TEST_F(VObraze, DlouheHledaniZustaneVPoli) {
  // At scale 2 without offset the field covers pixels 20 to 320 across and 20 to 88 down, and its
  // text starts at (10 + 12) × 2 = 44. The layout has to be set before zacni, which passes it to
  // the canvas.
  rozvrzeni(2, 0, 0);
  s->hledani.nastav("velmi dlouhé hledání, které se do pole nevejde ani náhodou");
  zacni();
  kresliHledani(k, 10, 10, 150, "");
  // Counts pixels whose red is above 160. The dark look's text has 0xF2 there, while the fill, the
  // outline and the cross stay at 0x6B or less, so a count means text.
  const auto svetlych = [&](int y0, int y1, int x0, int x1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += o.pixel(x, y).r > 160;
    return n;
  };
  EXPECT_GT(svetlych(20, 88, 44, 300), 50) << "the text is drawn";
  EXPECT_EQ(svetlych(90, 200, 0, 400), 0) << "nothing wrapped below the field";
  EXPECT_EQ(svetlych(0, 200, 322, 400), 0) << "nothing beyond the field";
}

TEST_F(PrvkyKonzole, CipFiltru) {
  struct Pripad {
    const char* jmeno;
    bool tmavy, aktivni, otevreny;
    std::uint32_t vypln, obrys, popisek, znacka;
  };
  const Pripad pripady[] = {
      {"tmavý", true, false, false, 0x070C14, 0x141B26, 0xF2F6FB, 0x6B7C92},
      {"tmavý s otevřenou nabídkou", true, false, true, 0x0C121C, 0x141B26, 0xF2F6FB, 0x6B7C92},
      {"tmavý aktivní", true, true, false, 0x070C14, 0x1E7BE8, 0x3FC3FF, 0x3FC3FF},
      {"světlý s otevřenou nabídkou", false, false, true, 0xF2F6FB, 0xD8E2EE, 0x0C1420, 0x7C8CA0},
      {"světlý aktivní", false, true, false, 0xF2F6FB, 0x1E7BE8, 0x1E7BE8, 0x1E7BE8},
  };
  constexpr int Id = 2889;
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    s->obrazovka = c.tmavy ? obrazovka::Technik : obrazovka::Domov;
    s->kotvaNabidky = c.otevreny ? Id : 0;
    // Emptied so that a closed chip can be seen to leave the anchor rectangle alone.
    s->obdelnikKotvy = {};
    // "Stav" is 4 characters of 6 units; the 34 covers the 12 before the label and the 22 kept for
    // the arrow.
    EXPECT_EQ(kresliCipFiltru(k, 40, 100, "Stav", c.aktivni, Id), 40 + 24 + 34);
    const platno::Obd box{40, 100, 98, 132};
    EXPECT_EQ(p.tahy.at(0).obd, box);
    EXPECT_EQ(p.tahy.at(0).barva, rgb(c.vypln));
    EXPECT_EQ(p.tahy.at(1).barva, rgb(c.obrys));
    EXPECT_EQ(text("Stav").barva, rgb(c.popisek));
    EXPECT_EQ(text("Stav").obd, (platno::Obd{52, 100, 76, 132}));
    EXPECT_EQ(text("▾").barva, rgb(c.znacka));
    EXPECT_EQ(slot(Id).vpravo, 98);
    EXPECT_EQ(s->obdelnikKotvy.vpravo, c.otevreny ? 98 : 0);
  }
}

// Five sessions aged 0, 1, 7, 8 and 31 days, on both sides of the 7 and 30 day limits. projde()
// gives one digit a row in list order, so "11100" means that the first three pass.
struct FiltrRelaci : SeStavem {
  void SetUp() override {
    SeStavem::SetUp();
    const std::array<RelaceProOkno, 5> r{{
        {.nazev = "PC-Účetní",
         .kod = "ab12cd",
         .zakaznik = "Acme",
         .glyf = "✓",
         .technik = "Eva",
         .dni = 0,
         .znak = ZnakRadku::Hotovo},
        {.nazev = "Sklad", .zakaznik = "acme", .glyf = "✕", .technik = "Jan", .dni = 1, .znak = ZnakRadku::Selhani},
        // The filter goes by the glyph's kind: a glyph drawn differently does not move the row.
        {.nazev = "Recepce",
         .zakaznik = "Beta",
         .duvod = "Zákazník neodpověděl",
         .glyf = "◌",
         .dni = 7,
         .znak = ZnakRadku::Vypnuto},
        {.nazev = "Server",
         .zakaznik = "Beta",
         .glyf = "◐",
         .stavText = "Probíhá",
         .technik = "Eva",
         .dni = 8,
         .znak = ZnakRadku::Probiha},
        {.nazev = "Tiskárna", .zakaznik = "Gama", .glyf = "✓", .dni = 31},
    }};
    s->kresleniNastavRelaceZ(r);
  }
  std::string projde() {
    std::string v;
    for (int i = 0; i < s->pocetRelaci; ++i) v += relaceProjdeFiltrem(*s, i) ? '1' : '0';
    return v;
  }
};

TEST_F(FiltrRelaci, PoradiZkousek) {
  struct Pripad {
    const char* jmeno;
    int kdy, konce;
    std::string zakaznik, technik, hledani;
    std::string cekam;
  };
  // "O" is found in the reason of the third row and in the state text of the fourth. In the last
  // case "eva" matches the first and fourth rows, yet the fourth is 8 days old and falls to the
  // seven-day filter.
  const Pripad pripady[] = {
      {"vše bez filtrů", 3, 0, "", "", "", "11111"},
      {"dnes", 1, 0, "", "", "", "10000"},
      {"sedm dní včetně sedmého", 0, 0, "", "", "", "11100"},
      {"třicet dní", 2, 0, "", "", "", "11110"},
      {"bez odezvy jen ○", 3, 3, "", "", "", "00100"},
      {"probíhá jen ◐", 3, 4, "", "", "", "00010"},
      {"dokončené ve třiceti dnech", 2, 1, "", "", "", "10000"},
      {"skupina přesně, s velikostí písmen", 3, 0, "Acme", "", "", "10000"},
      {"technik", 3, 0, "", "Eva", "", "10010"},
      {"hledání bez ohledu na velikost v kódu", 3, 0, "", "", "AB12", "10000"},
      {"hledání s diakritikou v názvu", 3, 0, "", "", "účetní", "10000"},
      {"hledání v důvodu a stavu", 3, 0, "", "", "O", "00110"},
      {"hledání po ostatních filtrech", 0, 0, "", "", "eva", "10000"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    // All five values are set for each case, so no filter carries over from the one before.
    s->filtrKdy = c.kdy;
    s->filtrKonce = c.konce;
    s->filtrZakaznika.nastav(c.zakaznik);
    s->filtrTechnikaRelaci.nastav(c.technik);
    s->hledani.nastav(c.hledani);
    EXPECT_EQ(projde(), c.cekam);
  }
  // A page the portal filtered passes whole; rows outside the list never.
  s->kresleniRelaceStranka(40, true);
  // The seven-day filter and "eva" of the last case are still set and gave "10000" there; five
  // ones show that a server page skips them.
  EXPECT_EQ(projde(), "11111");
  // The five rows have indices 0 to 4. The range check comes before the server-page shortcut, so
  // these two fail even now.
  EXPECT_FALSE(relaceProjdeFiltrem(*s, 5));
  EXPECT_FALSE(relaceProjdeFiltrem(*s, -1));
}

}  // namespace
}  // namespace okno
