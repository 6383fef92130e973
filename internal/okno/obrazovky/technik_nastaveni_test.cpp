// The settings section: the subsection tabs, card width, rows growing with a narrow content, the
// optional update row, the organisation option's origin line and the page header's note.
#include <gtest/gtest.h>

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
  EXPECT_EQ(slot(2984), (Obdelnik{268 + 920 - 44, slot(2984).nahore, 268 + 920 - 4, slot(2984).nahore + 22}));
  nakresli(1100, 900);  // C = 860
  EXPECT_EQ(slot(2984).vpravo, 220 + 860 - 24);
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
  EXPECT_TRUE(registrovano(3029));
  s->kresleniAutoAktualizace(false, false);
  nakresli();
  EXPECT_EQ(y("PŘIHLÁŠENÍ"), znamy - 64);
  EXPECT_FALSE(registrovano(3029));
  EXPECT_TRUE(registrovano(3008) && registrovano(3028));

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

// Every subsection registers its rows' ids; the settings code of a row is its id − 2984.
TEST_F(SNastavenim, IdyRadku) {
  s->kresleniAutoAktualizace(true, false);
  const std::vector<std::vector<int>> ocekavane = {
      {2984, 2985, 2986}, {2998, 2999, 2997, 3000, 3003, 3004, 3007},
      {2987, 2989, 3015}, {3011, 2992, 2996, 3012, 3014, 3027},
      {3029, 3008, 3028}, {3016, 3020, 3026},
  };
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    s->kresleniPodsekceNastaveni(n);
    nakresli(1600, 1400);
    for (int id : ocekavane[static_cast<std::size_t>(n)]) EXPECT_TRUE(registrovano(id)) << id;
    EXPECT_TRUE(registrovano(3010)) << "Otevřít portál ↗";
  }
  s->kresleniPodsekceNastaveni(0);
  nakresli(1600, 1400);
  EXPECT_FALSE(registrovano(2990)) << "the appearance choice is disabled";
}

}  // namespace
}  // namespace okno
