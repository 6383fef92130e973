// The installation screen's four phases. On the recording canvas a text's height is its lines
// (characters × half the font size per line) times the font size.
#include "okno/obrazovky/instalace.hpp"

#include <gtest/gtest.h>

#include <string>

#include "okno/obrazovky/zakaznicke_test.hpp"

namespace okno {
namespace {

using platno::Obd;
using platno::Zaznam;

// The qualified call is needed because this overload hides the base's method of the same name.
// Each call paints the state as it is at that moment, so a test changes the state first and then
// takes a new recording.
struct Instalace : ObrazovkaZakaznika {
  Zaznam kresli() { return ObrazovkaZakaznika::kresli(obrazovka::Instalace); }
};

// "Teď ne" answers only in its band round the centre; options show their flags.
TEST_F(Instalace, NabidkaAPasmoTedNe) {
  // The lost connection is set before the offer is opened, so the missing "Zkusit hned" below
  // shows that the notice is held back and not merely that there was nothing to report.
  s->kresleniBezSite("Bez spojení", "", "", "", "");
  s->kresleniInstalaceProTrvaly(true);
  const Zaznam p = kresli();
  EXPECT_NE(p.najdiText("Nainstalovat Vorlanex"), nullptr);
  EXPECT_NE(p.najdiText("Nainstalovat a pokračovat"), nullptr);
  EXPECT_EQ(p.najdiText("Zkusit hned"), nullptr) << "no outage notice over the installation";
  // The four probes share y 340, just under the install button that ends at 324. x 170 and 290
  // hit, while 100 and 360 miss although both lie within the 24 to 436 column.
  EXPECT_EQ(z.kresleniCoJePod(170, 340), idy::OpustitInstalaci);
  EXPECT_EQ(z.kresleniCoJePod(290, 340), idy::OpustitInstalaci);
  EXPECT_EQ(z.kresleniCoJePod(100, 340), 0);
  EXPECT_EQ(z.kresleniCoJePod(360, 340), 0);
  EXPECT_EQ(zasah(idy::SpustitInstalaci), (Obd{24, 288, 436, 324}));
  for (const int id : {idy::VolbyInstalace(0), idy::VolbyInstalace(1), idy::VolbyInstalace(2)})
    EXPECT_FALSE(z.hlavni().prazdny(id)) << id;
}

// The ninth step is not listed; the eighth stays the current one.
TEST_F(Instalace, KrokyPriInstalaci) {
  // With the phase set and no step reported yet, a placeholder line stands in for the list.
  s->kresleniFazeInstalace(1);
  Zaznam p = kresli();
  EXPECT_EQ(p.najdiText("Připravuji…")->obd, (Obd{50, 124, 436, 146}));
  for (int i = 1; i <= 9; ++i) s->kresleniKrokInstalace("krok " + std::to_string(i));
  p = kresli();
  EXPECT_EQ(p.najdiText("krok 9"), nullptr);
  EXPECT_EQ(p.najdiText("krok 1")->barva, rgb(0x7C8CA0));
  const auto* osmy = p.najdiText("krok 8");
  ASSERT_NE(osmy, nullptr);
  EXPECT_EQ(osmy->obd, (Obd{50, 268, 436, 290}));
  EXPECT_EQ(osmy->barva, rgb(0x0C1420));
  // Eight listed steps give seven ticks for the finished ones and one bullet for the current one.
  // The ninth report must not turn the eighth into a finished step, which would make eight ticks.
  int znacek = 0;
  for (const auto& t : p.tahy) znacek += t.text == "✓" ? 1 : 0;
  EXPECT_EQ(znacek, 7);
  EXPECT_EQ(p.najdiText("•")->obd, (Obd{28, 268, 48, 290}));
}

// The first paint has neither a step text nor a machine name: the general sentence stands in for
// the first, and the label for the second must be absent and not end in nothing. The second paint
// has both.
TEST_F(Instalace, Hotovo) {
  s->kresleniFazeInstalace(2);
  Zaznam p = kresli();
  EXPECT_NE(p.najdiText("Najdete ho v nabídce aplikací."), nullptr);
  EXPECT_EQ(p.najdiText("Technikovi se hlásí jako "), nullptr);
  EXPECT_NE(p.najdiText("Spustit nainstalovanou verzi"), nullptr);
  s->kresleniKrokInstalace("Program je v /opt/vorlanex.");
  s->kresleniInstalaceStroj("PC-KUCHYNE");
  p = kresli();
  EXPECT_NE(p.najdiText("Program je v /opt/vorlanex."), nullptr);
  EXPECT_EQ(p.najdiText("Technikovi se hlásí jako PC-KUCHYNE")->obd, (Obd{24, 188, 436, 210}));
  EXPECT_EQ(zasah(idy::DokoncitInstalaci), (Obd{24, 288, 436, 324}));
}

// Slot 14: 58 characters a line at width 412, 54 at 380; slot 11: 74 a line at 412.
TEST_F(Instalace, NezdarRozlozeniATlacitka) {
  // One failure with its inputs first and the expected layout after them. An explanation of 100
  // characters takes two lines of 58, so it is 2 × 14 = 28 high and moves the advice box from 106
  // to 134.
  struct Pripad {
    const char* jmeno;
    std::string text, rada, detail;
    bool naMiste, castecne;
    float radaNahore, tlacitka;  // top of the advice box, top of the buttons
    const char* titulek;
    std::uint32_t barvaTitulku;
  };
  const Pripad pripady[] = {
      {"bez vysvětlení a detailu", "", "Zkuste to znovu.", "", false, false, 106, 434, "Instalace se nedokončila",
       0xB25A2E},
      {"dvouřádkové vysvětlení", std::string(100, 'a'), "Rada", "chyba 13", false, false, 134, 405,
       "Instalace se nedokončila", 0xB25A2E},
      {"dlouhý detail", "", "Rada", std::string(400, 'd'), true, false, 106, 368, "Instalace se nedokončila", 0x0C1420},
      {"částečně", "", "Rada", "", true, true, 106, 434, "Instalace se nedokončila", 0x0C1420},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniFazeInstalace(3);
    s->kresleniNezdarInstalace("", c.text, c.rada, c.detail, c.naMiste, c.castecne);
    const Zaznam p = kresli();
    const auto* titulek = p.najdiText(c.titulek);
    ASSERT_NE(titulek, nullptr);
    EXPECT_EQ(titulek->barva, rgb(c.barvaTitulku));
    // The advice box is a fill and carries no text to search for, so it is recognised by its
    // colour together with its top edge.
    bool box = false;
    for (const auto& t : p.tahy)
      box = box || (t.druh == Zaznam::Druh::Vypln && t.obd.t == c.radaNahore && t.barva == rgb(0xEAF2FB));
    EXPECT_TRUE(box);
    // Only a partial installation offers two buttons side by side, 10 apart. In the other cases
    // one button spans the column and the retry id must have no area at all.
    if (c.castecne) {
      EXPECT_EQ(zasah(idy::Instalovat), (Obd{24, c.tlacitka, 330, c.tlacitka + 48}));
      EXPECT_EQ(zasah(idy::DokoncitInstalaci), (Obd{340, c.tlacitka, 436, c.tlacitka + 48}));
      EXPECT_NE(p.najdiText("Zpět"), nullptr);
    } else {
      EXPECT_TRUE(z.hlavni().prazdny(idy::Instalovat));
      EXPECT_EQ(zasah(idy::DokoncitInstalaci), (Obd{24, c.tlacitka, 436, c.tlacitka + 48}));
      // "Zavřít" is expected once the program is in place, "Zpět" when it is not.
      EXPECT_NE(p.najdiText(c.naMiste ? "Zavřít" : "Zpět"), nullptr);
    }
  }
}

}  // namespace
}  // namespace okno
