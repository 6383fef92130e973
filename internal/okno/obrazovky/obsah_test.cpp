// The main window's content: which screen is drawn, the outage notice over it and what stays
// clickable under it, the loading screen.
#include "okno/obrazovky/obsah.hpp"

#include <gtest/gtest.h>

#include "okno/obrazovky/zakaznicke_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

struct Obsah : ObrazovkaZakaznika {
  Zaznam kresli(int w = 460, int h = 508) { return ObrazovkaZakaznika::kresli(s->obrazovka, w, h); }
};

// Screen 0 and every number without a painter of its own show the home screen.
TEST_F(Obsah, NeznamaCislaKresliDomov) {
  for (const int n : {0, 14, -1, 99}) {
    SCOPED_TRACE(n);
    s->obrazovka = n;
    const Zaznam p = kresli();
    EXPECT_NE(p.najdiText("Přečtěte technikovi číslo"), nullptr);
    EXPECT_FALSE(z.hlavni().prazdny(idy::NabidkaZakaznika));
  }
  s->obrazovka = obrazovka::Nacitani;
  EXPECT_EQ(kresli().najdiText("Přečtěte technikovi číslo"), nullptr);
  EXPECT_TRUE(z.hlavni().prazdny(idy::NabidkaZakaznika)) << "no rectangle left from the home screen";
}

// Slot 14/400 is 7 units a character on the recording canvas: a detail of 43 characters is wider
// than the column (340) minus 40.
TEST_F(Obsah, VypadekNaZakaznikoviPodleDetailu) {
  struct Pripad {
    const char* jmeno;
    std::string detail;
    float vrsek;               // top of the "✕"
    float boxNahore, boxDole;  // detail box; none: equal
  };
  const Pripad pripady[] = {
      {"bez detailu", "", 140, 0, 0},
      {"krátký detail", "Zkouším znovu", 117, 259, 289},
      {"dlouhý detail", std::string(43, 'x'), 106, 248, 300},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniBezSite("Bez spojení", "Portál neodpovídá.", c.detail, "Další pokus za 10 s", "poznámka");
    const Zaznam p = kresli();
    const auto* krizek = p.najdiText("✕");
    ASSERT_NE(krizek, nullptr);
    EXPECT_EQ(krizek->obd, (platno::Obd{60, c.vrsek, 400, c.vrsek + 40}));
    EXPECT_EQ(krizek->barva, rgb(0xE0574A));
    EXPECT_EQ(p.najdiText("Bez spojení")->obd.t, c.vrsek + 48);
    const float odpocet = c.boxDole > c.boxNahore ? c.boxDole + 16 : c.vrsek + 142;
    EXPECT_EQ(p.najdiText("Další pokus za 10 s")->obd.t, odpocet);
    EXPECT_EQ(p.najdiText("poznámka")->obd, (platno::Obd{60, odpocet + 104, 400, odpocet + 126}));
    bool box = false;
    for (const auto& t : p.tahy)
      box = box || (t.druh == Zaznam::Druh::Obrys && t.obd == platno::Obd{60, c.boxNahore, 400, c.boxDole});
    EXPECT_EQ(box, c.boxDole > c.boxNahore);
    const platno::Obd tlacitko{160, odpocet + 48, 300, odpocet + 86};
    EXPECT_EQ(p.najdiText("Zkusit hned")->obd, tlacitko);
    // Only the retry button is reachable; the home screen's rectangles stay in the table.
    EXPECT_EQ(z.kresleniCoJePod(230, int(odpocet + 60)), idy::ZkusitZnovu);
    EXPECT_FALSE(z.hlavni().prazdny(idy::NabidkaZakaznika));
    EXPECT_EQ(z.kresleniCoJePod(40, 35), 0);
  }
}

// The start's notices stay over the outage on the customer's screen, their "✕" reachable there, and
// on the home screen under the status line, the actions below them, until closed.
TEST_F(Obsah, UpozorneniStartuNadVypadkemIDoma) {
  const std::string text = "⚠ Aplikace minule skončila neočekávaně.";
  s->kresleniPridejUpozorneni(text);
  s->kresleniBezSite("Bez spojení", "Portál neodpovídá.", "", "Další pokus za 10 s", "");
  Zaznam p = kresli();
  const Zaznam::Tah* u = nullptr;  // the last one drawn: the outage's, over the home screen's
  for (const auto& t : p.tahy)
    if (t.druh == Zaznam::Druh::Text && t.text == text) u = &t;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->barva, rgb(0xB25A2E));
  EXPECT_LT(u->obd.b, p.najdiText("Bez spojení")->obd.t);
  const platno::Obd zavrit = zasah(idy::ZavritUpozorneni);
  ASSERT_GT(zavrit.r, zavrit.l);
  EXPECT_LE(zavrit.b, p.najdiText("Bez spojení")->obd.t);
  EXPECT_EQ(z.kresleniCoJePod(int((zavrit.l + zavrit.r) / 2), int((zavrit.t + zavrit.b) / 2)), idy::ZavritUpozorneni);

  s->kresleniSkryjBezSite();
  s->kresleniPortalDostupny(true);
  s->kresleniStav("Čekám na spojení se serverem…");
  p = kresli();
  u = p.najdiText(text);
  ASSERT_NE(u, nullptr);
  EXPECT_GE(u->obd.t, p.najdiText("Čekám na spojení se serverem…")->obd.b);
  EXPECT_GE(zasah(idy::KopirovatCislo).t, u->obd.b + 8);
  EXPECT_FALSE(z.hlavni().prazdny(idy::ZavritUpozorneni));

  s->kresleniZavriUpozorneni();
  p = kresli();
  EXPECT_EQ(p.najdiText(text), nullptr);
  EXPECT_TRUE(z.hlavni().prazdny(idy::ZavritUpozorneni));
  EXPECT_EQ(zasah(idy::KopirovatCislo), (platno::Obd{26, 240, 376, 288}));
}

// Question, e-mail sign-in, installation and recording question stay uncovered; on the console the
// notice starts under the tab bar and gives way to a session tab.
TEST_F(Obsah, KdeVypadekNeni) {
  s->kresleniBezSite("Bez spojení", "", "", "", "");
  for (const int n :
       {obrazovka::Zadost, obrazovka::PrihlaseniEmailem, obrazovka::Instalace, obrazovka::DotazNahravani}) {
    s->obrazovka = n;
    EXPECT_EQ(kresli().najdiText("Zkusit hned"), nullptr) << n;
  }
  s->obrazovka = obrazovka::Technik;
  Zaznam p = kresli(1200, 800);
  ASSERT_NE(p.najdiText("Zkusit hned"), nullptr);
  bool pozadi = false;  // the console's background below its tabs
  for (const auto& t : p.tahy)
    pozadi =
        pozadi || (t.druh == Zaznam::Druh::Vypln && t.obd == platno::Obd{0, 41, 1200, 800} && t.barva == rgb(0x070C14));
  EXPECT_TRUE(pozadi);
  EXPECT_EQ(p.najdiText("✕")->obd, (platno::Obd{340, 306.5f, 860, 346.5f}));
  EXPECT_EQ(p.najdiText("Bez spojení")->barva, rgb(0xF2F6FB));
  s->aktivniZalozka = 0;
  EXPECT_EQ(kresli(1200, 800).najdiText("Zkusit hned"), nullptr);
}

TEST_F(Obsah, Nacitani) {
  s->obrazovka = obrazovka::Nacitani;
  Zaznam p = kresli();
  EXPECT_EQ(p.najdiText("Ještě moment…")->obd, (platno::Obd{26, 148, 434, 188}));
  s->kresleniNacitani("Stahuji", "krok 2");
  p = kresli();
  EXPECT_EQ(p.najdiText("Stahuji")->zarovnani, platno::Zarovnani::NaStred);
  EXPECT_NE(p.najdiText("krok 2"), nullptr);
}

}  // namespace
}  // namespace okno
