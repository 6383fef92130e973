// The frame entries: layout, its log line, the painter table, background, popup menu and tooltip of
// the main frame, the detached window's paint and the popup menu window's.
#include "okno/obrazovky/kresleni.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/stav/stav_test.hpp"
#include "platno/zaznam_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

struct Ramec : SeStavem {
  std::vector<std::string> log;
  Kresleni k{[this](std::string_view r) { log.emplace_back(r); }};
  Zasahy z{*s};
};

TEST_F(Ramec, RozvrzeniPodleObrazovky) {
  struct Pripad {
    const char* jmeno;
    int obrazovka;
    unsigned dpi;
    float w, h;
    float meritko, dx, dy, sirka, vyska;
  };
  const Pripad pripady[] = {
      {"zákazník na šířku", obrazovka::Domov, 96, 920, 508, 1, 230, 0, 460, 508},
      {"zákazník na výšku", obrazovka::Pristup, 96, 460, 1016, 1, 0, 254, 460, 508},
      {"zákazník dvojnásobně", obrazovka::Zadost, 192, 920, 1016, 2, 0, 0, 460, 508},
      {"zákazník bez plochy", obrazovka::Domov, 96, 0, 0, 1, -230, -254, 460, 508},
      {"technik 144 DPI", obrazovka::Technik, 144, 1500, 900, 1.5f, 0, 0, 1000, 600},
      {"technik bez DPI", obrazovka::Technik, 0, 1200, 800, 1, 0, 0, 1200, 800},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->obrazovka = c.obrazovka;
    s->dpi = c.dpi;
    k.kresleniSpocitejMeritko(*s, c.w, c.h);
    EXPECT_FLOAT_EQ(s->meritko, c.meritko);
    EXPECT_FLOAT_EQ(s->posunX, c.dx);
    EXPECT_FLOAT_EQ(s->posunY, c.dy);
    EXPECT_FLOAT_EQ(s->sirkaObsahu, c.sirka);
    EXPECT_FLOAT_EQ(s->vyskaObsahu, c.vyska);
  }
}

// One line per new canvas size of each look, remembered per look.
TEST_F(Ramec, LogJenPriNoveVelikostiKazdehoVzhledu) {
  Zaznam p;
  s->dpi = 144;
  k.kresleniKresli(*s, z, p, 920, 508);
  k.kresleniKresli(*s, z, p, 920, 508);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "kreslení (zákazník): plátno 920x508 px, obsah 460x508 bodů, DPI 144, měřítko 1.000, posun 230/0");
  s->obrazovka = obrazovka::Technik;
  k.kresleniKresli(*s, z, p, 920, 508);
  s->obrazovka = obrazovka::Domov;
  k.kresleniKresli(*s, z, p, 920, 508);
  s->obrazovka = obrazovka::Technik;
  k.kresleniKresli(*s, z, p, 920, 508);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "kreslení (technik): plátno 920x508 px, obsah 613x339 bodů, DPI 144, měřítko 1.500, posun 0/0");
  k.kresleniKresli(*s, z, p, 1000, 508);
  EXPECT_EQ(log.size(), 3u);
}

// The painter of the screen number, screen 0's for unknown numbers, under the frame's transform,
// over the look's background; the hit table starts empty each frame.
TEST_F(Ramec, MalirPodleCislaObrazovky) {
  std::vector<int> volano;
  for (const int n : {0, 1, 4})
    k.nastavMalire(n, [&volano, n](Snimek& sn) {
      volano.push_back(n);
      sn.p.vyplnObd({10, 10, 20, 20}, 0, rgb(0xAA0000));
      sn.z.zaregistruj(idy::Napoveda, {10, 10, 20, 20});
      sn.p.transformace(9, 9, 9);  // a painter's own transform does not outlive it
    });
  struct Pripad {
    int obrazovka, malir;
    std::uint32_t pozadi;
  };
  for (const Pripad c : {Pripad{1, 1, 0xF2F6FB}, {14, 0, 0xF2F6FB}, {-1, 0, 0xF2F6FB}, {4, 4, 0x070C14}}) {
    SCOPED_TRACE(c.obrazovka);
    volano.clear();
    s->obrazovka = c.obrazovka;
    platno::Obraz o(920, 508);
    z.zaregistruj(idy::Ukoncit, {0, 0, 5, 5});  // left from an earlier frame
    k.kresleniKresli(*s, z, o.platno(), 920, 508);
    EXPECT_EQ(volano, std::vector<int>{c.malir});
    EXPECT_TRUE(z.hlavni().prazdny(idy::Ukoncit));
    const float m = s->meritko, dx = s->posunX, dy = s->posunY;
    EXPECT_EQ(o.pixel(int(15 * m + dx), int(15 * m + dy)), rgb(0xAA0000));
    EXPECT_EQ(o.pixel(int(25 * m + dx), int(15 * m + dy)), rgb(c.pozadi));
    EXPECT_EQ(o.pixel(1, 1), rgb(c.pozadi));
    EXPECT_EQ(z.kresleniCoJePod(int(15 * m + dx), int(15 * m + dy)), idy::Napoveda);
  }
}

// The first listed tooltip under the mouse, above its element, or below it near the top; pushed
// left to end 8 units before the canvas edge. Slot 2 (12 units) is 6 a character.
TEST_F(Ramec, BublinaPodMysi) {
  struct Pripad {
    const char* jmeno;
    Obdelnik prvek;
    float x, y;
    platno::Obd cekam;  // none: l == r
  };
  const std::string text = "Nápověda";  // 8 characters: 48 + 24 wide
  const Pripad pripady[] = {
      {"nad prvkem", {100, 200, 140, 230}, 120, 215, {84, 164, 156, 194}},
      {"u horního okraje pod prvkem", {100, 20, 140, 40}, 120, 30, {84, 46, 156, 76}},
      {"u pravého okraje", {420, 200, 460, 230}, 450, 215, {380, 164, 452, 194}},
      {"u levého okraje", {0, 200, 20, 230}, 10, 215, {8, 164, 80, 194}},
      {"myš jinde", {100, 200, 140, 230}, 300, 300, {}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    k.nastavMalire(0, [&](Snimek& sn) {
      sn.z.pridejBublinu(c.prvek, text);
      sn.z.pridejBublinu(c.prvek, "druhá");  // the first listed wins
    });
    s->mysX = c.x, s->mysY = c.y;
    Zaznam p;
    k.kresleniKresli(*s, z, p, 460, 508);
    const auto* t = p.najdiText(text);
    EXPECT_EQ(p.najdiText("druhá"), nullptr);
    if (c.cekam.l == c.cekam.r) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->obd, c.cekam);
    EXPECT_EQ(t->barva, rgb(0x4C5B6C));
    EXPECT_EQ(t->zarovnani, platno::Zarovnani::NaStred);
    const auto& ramecek = p.tahy[p.tahy.size() - 3];
    EXPECT_EQ(ramecek.druh, Zaznam::Druh::Vypln);
    EXPECT_EQ(ramecek.obd, c.cekam);
    EXPECT_EQ(ramecek.polomer, 8);
  }
}

// The frame draws the open menu over the screen and the tooltip over the menu.
TEST_F(Ramec, NabidkaNadObrazovkouBublinaNadNabidkou) {
  k.nastavMalire(0, [](Snimek& sn) {
    sn.s.kresleniPridejPolozkuNabidky("Nastavení", "", idy::NastaveniZNabidky, false, true, "Teď ne");
    sn.s.obdelnikKotvy = {380, 20, 420, 50};
    sn.p.vyplnObd({0, 0, 460, 508}, 0, rgb(0x00AA00));
  });
  s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
  s->mysX = 300, s->mysY = 75;  // over the disabled row
  Zaznam p;
  k.kresleniKresli(*s, z, p, 460, 508);
  std::vector<std::string> poradi;
  for (const auto& t : p.tahy)
    if (t.druh == Zaznam::Druh::Text) poradi.push_back(t.text);
  EXPECT_EQ(poradi, (std::vector<std::string>{"Nastavení", "Teď ne"}));
  EXPECT_EQ(p.tahy[1].barva, rgb(0x00AA00)) << "the screen first";
  EXPECT_EQ(z.kresleniCoJePod(300, 75), idy::NastaveniZNabidky);
}

// The detached window paints at its own scale into hit table B and leaves the main frame's layout;
// its menu's pixel rectangle is at that window's scale.
TEST_F(Ramec, VytrzeneOknoANabidkaVNem) {
  s->obrazovka = obrazovka::Technik;
  Zaznam p;
  k.kresleniKresli(*s, z, p, 1200, 800);
  z.zaregistruj(idy::Soubory, {1, 1, 2, 2});
  k.nastavMaliraVytrzeneho([](Snimek& sn) {
    EXPECT_TRUE(sn.s.kreslimVytrzene);
    EXPECT_FLOAT_EQ(sn.s.sirkaObsahu, 400);
    sn.z.zaregistruj(idy::CipAkci, {100, 20, 160, 44});
    sn.s.kresleniPridejPolozkuNabidky("Odpojit", "", idy::UkoncitPodporu, false, false, "");
    sn.s.obdelnikKotvy = {100, 20, 160, 44};
  });
  s->kresleniOtevriNabidku(idy::CipAkci);
  k.kresleniKresliVytrzene(*s, z, p, 600, 450, 1.5f);
  EXPECT_FALSE(s->kreslimVytrzene);
  EXPECT_FLOAT_EQ(s->meritko, 1);
  EXPECT_FLOAT_EQ(s->sirkaObsahu, 1200);
  EXPECT_FALSE(z.hlavni().prazdny(idy::Soubory)) << "the main table is not touched";
  EXPECT_EQ(z.kresleniCoJePodVytrzenym(int(120 * 1.5f), int(30 * 1.5f), 1.5f), idy::CipAkci);
  // Menu {100, 50, 300, 92} → pixels 150, 75, 300 × 63.
  const auto o = k.kresleniObdelnikNabidkyVytrzene(*s, p, 1.5f);
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (ObdelnikOkna{150, 75, 300, 63}));
  EXPECT_FLOAT_EQ(s->sirkaObsahu, 1200) << "restored";
  EXPECT_FALSE(s->kreslimVytrzene);

  platno::Obraz okno(300, 63);
  k.kresleniKresliOknoNabidkyVytrzene(*s, z, okno.platno(), 300, 63, 1.5f);
  // The panel's border runs along the window's edges (half of its width inside), so the menu's
  // corner is the window's corner; inside it the panel's fill.
  EXPECT_NE(okno.pixel(150, 0), rgb(0x070C14));
  EXPECT_NE(okno.pixel(0, 31), rgb(0x070C14));
  EXPECT_NE(okno.pixel(299, 31), rgb(0x070C14));
  EXPECT_EQ(okno.pixel(150, 3), rgb(0x070C14));
  EXPECT_EQ(okno.pixel(3, 31), rgb(0x070C14));
  EXPECT_EQ(z.bublin, 0);
}

// The popup window of a main-window menu: the menu's corner at the window's corner, rows hovered
// through the main window's hit table, no second tooltip for a disabled row.
TEST_F(Ramec, OknoNabidky) {
  s->obrazovka = obrazovka::Technik;
  s->dpi = 144;
  k.nastavMalire(4, [](Snimek& sn) {
    sn.s.kresleniPridejPolozkuNabidky("Jedna", "", 3042, false, false, "");
    sn.s.kresleniPridejPolozkuNabidky("Dvě", "", 3043, false, true, "Důvod");
    sn.s.obdelnikKotvy = {100, 40, 150, 44};
  });
  s->kresleniOtevriNabidku(idy::CipKvality);
  platno::Obraz hlavni(1500, 900);
  k.kresleniKresli(*s, z, hlavni.platno(), 1500, 900);
  ASSERT_EQ(z.bublin, 1);
  const auto o = kresleniObdelnikNabidky(*s, hlavni.platno());
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (ObdelnikOkna{150, 75, 300, 108}));
  // The pointer over row 1 in the popup window: its point plus the rectangle's origin.
  z.kresleniNastavNad(o->x + 100, o->y + int(21 * 1.5f), false, false);
  EXPECT_EQ(z.najeto(), 3042);
  platno::Obraz okno(o->sirka, o->vyska);
  k.kresleniKresliOknoNabidky(*s, z, okno.platno(), o->sirka, o->vyska);
  EXPECT_EQ(okno.pixel(100, int(21 * 1.5f)), rgb(0x0C121C)) << "hovered row";
  EXPECT_EQ(okno.pixel(100, int(51 * 1.5f)), rgb(0x070C14)) << "disabled row";
  EXPECT_EQ(z.bublin, 1);
}

}  // namespace
}  // namespace okno
