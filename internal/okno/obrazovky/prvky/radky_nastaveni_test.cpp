// The settings page's rows on the recording canvas, and one real paint of a card with an option row.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "okno/obrazovky/prvky/konzole_test.hpp"

namespace okno {
namespace {

// At 6 units per character in slot Text12 the labels are 30, 42 and 36 wide, which gives the chip
// positions expected below.
constexpr std::array<std::string_view, 3> Volby{"Nízká", "Střední", "Vysoká"};

// From x 20 to 620 with 200 for the chips, 400 is left for the text. Chips are label + 26 wide,
// laid right to left from 616 with 6 between: "Vysoká" 554..616, "Střední" 480..548, "Nízká" 418..474.
TEST_F(PrvkyKonzole, RadekVoleb) {
  struct Pripad {
    const char* jmeno;
    std::string titulek, popis;
    bool zakazano;
    // `konec` is the returned y of the next row, `horniCipu` the top of the chips and `pravyText`
    // the right end of title and description; all three change together when the chips go under
    // the text.
    float konec, horniCipu, pravyText;
  };
  // Either text alone must be able to push the chips down: 70 characters at 6 and 60 characters of
  // the 14-unit title at 7 are both 420, over the 400 available. The text then gets the full
  // width, up to 620.
  const Pripad pripady[] = {
      {"vedle textu", "Kvalita obrazu", "Výchozí pro nové relace", false, 164, 116, 420},
      {"dlouhý popis: pod textem", "Kvalita obrazu", std::string(70, 'p'), false, 204, 156, 620},
      {"dlouhý titulek: pod textem", std::string(60, 't'), "krátký", false, 204, 156, 620},
      {"zakázaný", "Kvalita obrazu", "Výchozí pro nové relace", true, 164, 116, 420},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    // The helper has to agree with the row it predicts; 204 is the end of a row with its chips
    // below.
    EXPECT_EQ(volbyPodTextem(k, 20, 620, c.titulek, c.popis, 200), c.konec == 204);
    EXPECT_EQ(kresliRadekVoleb(k, 20, 620, 100, c.titulek, c.popis, Volby, 1, 2984, 200, c.zakazano), c.konec);
    EXPECT_EQ(text(c.titulek).obd, (platno::Obd{20, 108, c.pravyText, 130}));
    EXPECT_EQ(text(c.popis).obd, (platno::Obd{20, 128, c.pravyText, 150}));
    // These are the dark values of the colour pairs, so the fixture paints in the technician look.
    EXPECT_EQ(text(c.titulek).barva, rgb(c.zakazano ? 0x6B7C92 : 0xF2F6FB));
    EXPECT_EQ(text(c.popis).barva, rgb(c.zakazano ? 0x5A6B80 : 0x6B7C92));
    const float h = c.horniCipu;
    EXPECT_EQ(text("Vysoká").obd, (platno::Obd{554, h, 616, h + 26}));
    EXPECT_EQ(text("Střední").obd, (platno::Obd{480, h, 548, h + 26}));
    EXPECT_EQ(text("Nízká").obd, (platno::Obd{418, h, 474, h + 26}));
    // A disabled row must leave no chip in the hit table.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(registrovano(2984 + i), !c.zakazano) << i;
    const auto vybrany = tvary(Zaznam::Druh::Vypln, {480, h, 548, h + 26});
    EXPECT_EQ(vybrany.size(), c.zakazano ? 0u : 1u) << "a disabled row shows no selection";
    EXPECT_EQ(text("Střední").barva, rgb(c.zakazano ? 0x5A6B80 : 0xFFFFFF));
    // "Vysoká" is neither selected nor hovered here, so it is outlined in enabled and disabled
    // rows alike.
    EXPECT_EQ(tvary(Zaznam::Druh::Obrys, {554, h, 616, h + 26}).size(), 1u);
  }
  // The hovered chip is filled.
  znovu();
  // The first drawing registers the chips, so that the pointer at (580, 129) finds "Vysoká"
  // (554..616 by 116..142); the second one shows the hover.
  kresliRadekVoleb(k, 20, 620, 100, "Kvalita obrazu", "Výchozí pro nové relace", Volby, 1, 2984, 200, false);
  nad(580, 129);
  znovu();
  kresliRadekVoleb(k, 20, 620, 100, "Kvalita obrazu", "Výchozí pro nové relace", Volby, 1, 2984, 200, false);
  EXPECT_EQ(tvary(Zaznam::Druh::Vypln, {554, 116, 616, 142}).at(0).barva, rgb(0x0C121C));
  // The hover fill replaces the outline instead of adding to it.
  EXPECT_TRUE(tvary(Zaznam::Druh::Obrys, {554, 116, 616, 142}).empty());
}

TEST_F(PrvkyKonzole, RadkyPrepinaceHodnotyATlacitka) {
  kresliRadekPrepinace(k, 20, 620, 100, "Zvuk", "Na požádání", "Platí pro celou organizaci", true, false, 2990);
  // The switch's box runs from 620 − 44 to 620 − 4 and from 118 to 140, and the texts end at 620 −
  // 70 = 550.
  EXPECT_EQ(slot(2990).vlevo, 576);
  EXPECT_EQ(slot(2990).dole, 140);
  EXPECT_EQ(text("Platí pro celou organizaci").obd, (platno::Obd{20, 148, 550, 170}));
  EXPECT_EQ(text("Zvuk").obd.r, 550);
  znovu();
  // Switched on but disabled: the row is muted and cannot be clicked, whatever its value.
  kresliRadekPrepinace(k, 20, 620, 100, "Zvuk", "Na požádání", "", true, true, 2990);
  EXPECT_FALSE(registrovano(2990));
  EXPECT_EQ(text("Zvuk").barva, rgb(0x6B7C92));
  EXPECT_EQ(text("Na požádání").barva, rgb(0x5A6B80));

  znovu();
  // The next row starts 46 lower, and the value column begins 130 after x, at 150, also for the
  // dash that stands in for an empty value.
  EXPECT_EQ(kresliRadekHodnoty(k, 20, 620, 100, "Verze", ""), 146);
  EXPECT_EQ(text("—").obd, (platno::Obd{150, 100, 620, 128}));
  EXPECT_EQ(tvary(Zaznam::Druh::Vypln, {20, 136, 620, 137}).at(0).barva, rgb(0x141B26));

  znovu();
  kresliRadekTlacitka(k, 20, 620, 100, "Odhlásit", "Z tohoto počítače", "Odhlásit se", 2995);
  // "Odhlásit se" is 11 characters of 7 units plus 28 of padding, so the button starts at 515 and
  // the title must stop 16 before it, at 499.
  EXPECT_EQ(slot(2995).vlevo, 620 - 11 * 7 - 28);
  EXPECT_EQ(slot(2995).nahore, 116);
  EXPECT_EQ(text("Odhlásit").obd.r, 620 - 11 * 7 - 28 - 16);
}

// Slot 2 at y 100, right edge 620: while captured the box asks for the keys and the hint replaces
// the description, and a changed slot keeps its restore button ("Vrátit výchozí" 84 + 20 wide).
TEST_F(PrvkyKonzole, ZkratkaRadek) {
  struct Pripad {
    const char* jmeno;
    bool zachytavam, zmenena;
    std::string popis;
    // Without the restore button the hint reaches 620; with it, it ends at 620 − 104 − 12 = 504.
    float pravyPopis;
  };
  const Pripad pripady[] = {
      {"výchozí", false, false, "Zavřít záložku relace", 620},
      {"změněná", false, true, "Zavřít záložku relace", 504},
      {"zachytávaná a změněná", true, true, "Esc zruší, kombinace se uloží hned", 504},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    s->zkratky[2].zmenena = c.zmenena;
    // −1 matches no slot, so nothing is being captured.
    s->zachytavanaZkratka = c.zachytavam ? 2 : -1;
    EXPECT_EQ(kresliZkratkuRadek(k, 20, 620, 100, 2), 138);
    // The expected keys come from the state itself, so the case does not depend on which
    // combination is the default. They must not be empty, because an empty text is not drawn and
    // there would be nothing to find.
    const std::string klavesy = c.zachytavam ? "Zmáčkněte…" : s->kresleniPopisZkratky(2);
    ASSERT_FALSE(klavesy.empty());
    EXPECT_EQ(text(klavesy).obd, (platno::Obd{20, 103, 180, 131}));
    EXPECT_EQ(text(klavesy).barva, rgb(c.zachytavam ? 0xFFFFFF : 0xF2F6FB));
    // Only the captured box is filled; at rest it has just an outline.
    EXPECT_EQ(tvary(Zaznam::Druh::Vypln, {20, 103, 180, 131}).size(), c.zachytavam ? 1u : 0u);
    // 3018 and 3023 are the capture and restore ids of slot 2. The restore id may be registered
    // only for a changed shortcut, otherwise an undrawn button would take clicks.
    EXPECT_TRUE(registrovano(3018));
    EXPECT_EQ(registrovano(3023), c.zmenena);
    if (c.zmenena) { EXPECT_EQ(slot(3023).vlevo, 516); }
    EXPECT_EQ(text(c.popis).obd, (platno::Obd{194, 104, c.pravyPopis, 130}));
  }
}

TEST_F(PrvkyKonzole, KartaNastaveni) {
  EXPECT_EQ(kresliKartuNastaveni(k, {10, 20, 610, 300}, "OBECNÉ", "", ""), 64);
  // The panel's fill, its outline and the title; an empty badge and an empty note must add no
  // strokes.
  ASSERT_EQ(p.tahy.size(), 3u) << "frame and title only";
  EXPECT_EQ(p.tahy[2].obd, (platno::Obd{30, 34, 590, 54}));
  znovu();
  kresliKartuNastaveni(k, {10, 20, 610, 300}, "OBECNÉ", "Správce", "Uloženo");
  // The title starts at 30 and is 36 wide, so the pill begins 12 after it, at 78, and is 7 × 6 +
  // 18 = 60 wide.
  EXPECT_EQ(tvary(Zaznam::Druh::Obrys, {78, 35, 138, 53}).at(0).polomer, 9);
  EXPECT_EQ(text("Uloženo").zarovnani, platno::Zarovnani::Vpravo);
  EXPECT_EQ(text("Uloženo").barva, rgb(0x5A6B80));
}

// A real paint at scale 2: the card's panel and the selected chip's blue where the design puts them.
TEST_F(VObraze, KartaAVybranaVolba) {
  rozvrzeni(2, 4, 4);
  zacni();
  // The card starts at 0, so y is 44 and the chips take 60..86.
  const float y = kresliKartuNastaveni(k, {0, 0, 640, 200}, "OBRAZ", "", "");
  kresliRadekVoleb(k, 20, 620, y, "Kvalita", "Výchozí", Volby, 2, 2984, 200, false);
  // A point inside the card and well below the row, which ends at 108, so it shows the bare panel.
  EXPECT_EQ(bod(300, 180), (platno::Barva{0x0C, 0x12, 0x1C}));
  // y + 29 is the chips' middle height, away from the rounded corners, and 612 lies in the padding
  // right of the label, so the pixel is pure fill.
  EXPECT_EQ(bod(612, y + 29), (platno::Barva{0x1E, 0x7B, 0xE8})) << "the selected last chip ends at 616";
  EXPECT_EQ(bod(619, y + 29), (platno::Barva{0x0C, 0x12, 0x1C}));
}

}  // namespace
}  // namespace okno
