// The settings section: the subsection tabs, card width, rows growing with a narrow content, the
// optional update row, the organisation option's origin line and the page header's note.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string_view>

#include "okno/most/nastaveni_technika.hpp"
#include "okno/obrazovky/technik_test.hpp"

namespace okno {
namespace {

struct SNastavenim : SKonzoli {
  void SetUp() override {
    SKonzoli::SetUp();
    s->sekce = 3;
  }
  float y(std::string_view text) const {
    const auto* t = p.najdiText(text);
    return t ? t->obd.t : -1;
  }
};

// Six tabs from L, each starting 2 after the previous; only "Zkratky" carries its badge "5",
// whichever is chosen; the chosen one is underlined.
TEST_F(SNastavenim, ZalozkyPodsekci) {
  for (int vybrana : {0, 5}) {
    SCOPED_TRACE(vybrana);
    s->kresleniPodsekceNastaveni(vybrana);
    nakresli();
    float x = 268;
    for (int i = 0; i < 6; ++i) {
      const Obdelnik o = slot(idy::PodsekceNastaveni(i));
      EXPECT_EQ(o.vlevo, x) << i;
      EXPECT_EQ(o.dole - o.nahore, 44);
      x = o.vpravo + 2;
    }
    EXPECT_TRUE(nakresleno("5"));
    const Obdelnik v = slot(idy::PodsekceNastaveni(vybrana));
    bool podtrzeno = false;
    for (const auto& t : p.tahy)
      podtrzeno |= t.druh == platno::Zaznam::Druh::Vypln && t.barva == rgb(0x1E7BE8) &&
                   t.obd == platno::Obd{v.vlevo, v.dole - 2, v.vpravo, v.dole};
    EXPECT_TRUE(podtrzeno);
  }
}

// Content wider than 940 keeps the cards 940 wide from L: the switch of the first row ends at
// Q − 4 with Q = L + 940 − 20. A narrower content takes its whole width.
TEST_F(SNastavenim, SirkaKaret) {
  nakresli(1600, 900);  // C = 1312
  const int prvni = idNastaveni(Nastaveni::SpoustetPoStartu);
  EXPECT_EQ(slot(prvni), (Obdelnik{268 + 920 - 44, slot(prvni).nahore, 268 + 920 - 4, slot(prvni).nahore + 22}));
  nakresli(1100, 900);  // C = 860
  EXPECT_EQ(slot(prvni).vpravo, 220 + 860 - 24);
}

// A narrow content pushes a choice row's chips below its text (64 → 104) and the next card down.
TEST_F(SNastavenim, UzkyObsahZvetsiRadekVoleb) {
  s->kresleniPodsekceNastaveni(1);
  nakresli(1600, 900);
  const float siroka = y("SEZNAM RELACÍ");
  nakresli(560, 900);  // rows 280 wide: title and chips no longer side by side
  const float uzka = y("SEZNAM RELACÍ");
  ASSERT_GT(siroka, 0);
  EXPECT_EQ(uzka - siroka, 2 * 40) << "both choice rows of the first card grew";
}

// An unknown update state drops the switch row: the next card moves up 64. An origin text makes
// the organisation row 22 taller. The page header's note only from a width of 1280.
TEST_F(SNastavenim, VolitelneRadky) {
  s->kresleniPodsekceNastaveni(4);
  s->kresleniAutoAktualizace(true, true);
  nakresli();
  const float znamy = y("PŘIHLÁŠENÍ");
  EXPECT_TRUE(registrovano(idNastaveni(Nastaveni::AutomatickeAktualizace)));
  s->kresleniAutoAktualizace(false, false);
  nakresli();
  EXPECT_EQ(y("PŘIHLÁŠENÍ"), znamy - 64);
  EXPECT_FALSE(registrovano(idNastaveni(Nastaveni::AutomatickeAktualizace)));
  EXPECT_TRUE(registrovano(idNastaveni(Nastaveni::KontrolaVerze)) && registrovano(idNastaveni(Nastaveni::Odhlasit)));

  s->kresleniPodsekceNastaveni(3);
  s->kresleniSouboryVsude(true, false, "");
  nakresli();
  const float bez = y("VÝCHOZÍ HODNOTY");
  s->kresleniSouboryVsude(true, false, "vychozi");
  nakresli();
  EXPECT_EQ(y("VÝCHOZÍ HODNOTY"), bez + 22);
  EXPECT_TRUE(nakresleno("Výchozí pro nové stroje"));

  const char* poznamka = "Fakturace a licence, uživatelé a práva, skupiny a pozvánky";
  nakresli(1280, 800);
  EXPECT_TRUE(nakresleno(poznamka));
  nakresli(1279, 800);
  EXPECT_FALSE(nakresleno(poznamka));
}

// The painter draws the settings table: every id a subsection registers belongs to one control of
// the table, drawn with the table's title, and every control the page holds is drawn on one
// subsection only, with an id for each of its choices (the appearance's, disabled, with none).
TEST_F(SNastavenim, KazdyRadekJedenZaznamTabulky) {
  s->kresleniAutoAktualizace(true, false);
  for (int slot = 0; slot < PocetZkratek; ++slot) s->zkratky[static_cast<std::size_t>(slot)].zmenena = true;
  std::map<Nastaveni, std::set<int>> podsekce;  // the subsections drawing a control
  std::map<Nastaveni, std::set<int>> idy;       // the choices registered
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    s->kresleniPodsekceNastaveni(n);
    nakresli(1600, 1400);
    EXPECT_TRUE(registrovano(idNastaveni(Nastaveni::OtevritPortal))) << "Otevřít portál ↗";
    for (int id = PrvniIdNastaveni; id < KonecIdNastaveni; ++id) {
      if (!registrovano(id) || id == idNastaveni(Nastaveni::OtevritPortal)) continue;
      const auto z = zmenaZId(id);
      ASSERT_TRUE(z) << id;
      EXPECT_EQ(idNastaveni(z->nastaveni, z->volba), id);
      const RadekNastaveni& r = radekNastaveni(z->nastaveni);
      EXPECT_NE(r.druh, DruhNastaveni::Jinde) << id;
      if (!r.titulek.empty()) { EXPECT_TRUE(nakresleno(r.titulek)) << r.titulek; }
      for (std::string_view v : r.volby) EXPECT_TRUE(nakresleno(v)) << r.titulek << ": " << v;
      podsekce[z->nastaveni].insert(n);
      idy[z->nastaveni].insert(z->volba);
    }
  }
  for (const RadekNastaveni& r : RadkyNastaveni) {
    SCOPED_TRACE(r.titulek);
    const bool bezIdu = r.druh == DruhNastaveni::Jinde || r.nastaveni == Nastaveni::Vzhled;
    EXPECT_EQ(podsekce[r.nastaveni].size(), bezIdu ? 0u : 1u) << static_cast<int>(r.nastaveni);
    if (!bezIdu) {
      EXPECT_EQ(idy[r.nastaveni].size(), static_cast<std::size_t>(r.idu)) << static_cast<int>(r.nastaveni);
    }
  }
  s->kresleniPodsekceNastaveni(0);
  nakresli(1600, 1400);
  EXPECT_TRUE(nakresleno(radekNastaveni(Nastaveni::Vzhled).titulek)) << "the appearance row is drawn, disabled";
}

}  // namespace
}  // namespace okno
