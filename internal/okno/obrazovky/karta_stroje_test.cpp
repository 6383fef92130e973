// The machine card over the console: drawn only for an existing row, its controls' ids, the
// technicians with their initials, the agent row and the note's caret.
#include "okno/obrazovky/karta_stroje.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/stroje_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

// Draws the card alone, without the console around it. N and P are the inner edges 24 inside the
// card, so the expected rectangles read as offsets from the card and not as bare screen numbers.
struct KartaStroje : SeStroji {
  // The card over the content of a 1280-wide console (sidebar 248): F = 248 + (1032 − 620) / 2.
  static constexpr float F = 454, N = F + 24, P = F + 620 - 24;
  void kresli() {
    zacni();
    kresliKartuStroje(k, 248, 1032, 800);
  }
};

TEST_F(KartaStroje, BezPlatnehoRadkuNicNekresliAZavreSe) {
  nastavStroje({{.nazev = "PC"}});
  // With a single row these are the three ways to name no row: nothing chosen, below the range and
  // past the end.
  for (const int vybrany : {0, -1, 2}) {
    SCOPED_TRACE(vybrany);
    s->vybranyStroj = vybrany;
    s->upravaPoznamky = true;
    zacni();
    z.karta = z.pozadiKarty = {1, 1, 2, 2};  // as a paint before the rows changed left them
    kresliKartuStroje(k, 248, 1032, 800);
    EXPECT_TRUE(p.tahy.empty());
    EXPECT_EQ(s->vybranyStroj, 0);
    EXPECT_FALSE(s->upravaPoznamky);
    EXPECT_EQ(obd(z.karta), (platno::Obd{}));
    EXPECT_EQ(obd(z.pozadiKarty), (platno::Obd{}));
    // ASSERT ends the test at the first registered id, where EXPECT would go on to report each of
    // them.
    for (int id = 1; id <= idy::Nejvyssi; ++id) ASSERT_FALSE(registrovano(id)) << id;
  }
}

// Covers a connect action, an open action and a disabled connect. Only the enabled connect may
// bring "Sledovat" with it.
TEST_F(KartaStroje, OvladaniPodleAkce) {
  struct Pripad {
    std::string_view akce;
    DruhTlacitka druh;
    int zakazano;
    int idAkce;
    bool sledovat;
  } pripady[] = {
      {"Připojit", DruhTlacitka::Pripojit, 0, idy::JinaAkceStroje(1), true},
      {"Otevřít", DruhTlacitka::Otevrit, 0, idy::OtevritStroj(1), false},
      {"Připojit", DruhTlacitka::Pripojit, 1, 0, false},
  };
  for (const Pripad& c : pripady) {
    SCOPED_TRACE(c.akce);
    // The machine under test is the second row, so the selection is 2 while the ids carry index 1.
    // A mix-up of the two ways of counting would show here.
    nastavStroje({{}, {.nazev = "Server", .akce = c.akce, .zakazano = c.zakazano, .druhAkce = c.druh}});
    s->vybranyStroj = 2;
    kresli();
    EXPECT_EQ(obd(z.karta), (platno::Obd{F, 75, F + 620, 515}));
    EXPECT_EQ(obd(z.pozadiKarty), (platno::Obd{248, 41, 1280, 800}));
    EXPECT_EQ(slot(idy::ZavritKartu), (Obdelnik{F + 570, 95, P, 121}));
    EXPECT_EQ(slot(idy::PoznamkaKarty), (Obdelnik{N, 413, P, 457}));
    EXPECT_EQ(slot(idy::NahravatKartu), (Obdelnik{F + 300, 158, P, 189})) << "the whole row, not the switch";
    // Adding up both families of ids proves that there is exactly one action area, or none when
    // the action is disabled, whichever row it might belong to.
    EXPECT_EQ(registrovane(idy::JinaAkceStroje).size() + registrovane(idy::OtevritStroj).size(), c.idAkce ? 1u : 0u);
    if (c.idAkce) { EXPECT_TRUE(registrovano(c.idAkce)); }
    EXPECT_EQ(registrovano(idy::SledovatStroj(1)), c.sledovat);
  }
}

TEST_F(KartaStroje, TechniciSIniclalami) {
  // One text holds the awkward inputs: outer spaces, an empty line, a middle word to be left out,
  // a tab between words and a fourth name beyond the limit.
  nastavStroje({{.technici = "  eva  \n\njan van novák\nčeněk\tdvořák\nPetr"}});
  s->vybranyStroj = 1;
  kresli();
  const float f2 = F + 321;
  const struct {
    const char* jmeno;
    const char* inicialy;
    float y;
  } radky[] = {{"  eva  ", "E", 290}, {"jan van novák", "JN", 326}, {"čeněk\tdvořák", "ČD", 362}};
  for (const auto& r : radky) {
    // The name is expected exactly as stored, spaces and tab included; only the initials ignore
    // them.
    const auto* jmeno = p.najdiText(r.jmeno);
    ASSERT_NE(jmeno, nullptr) << r.jmeno;
    EXPECT_EQ(jmeno->obd, (platno::Obd{f2 + 36, r.y + 3, P, r.y + 23}));
    const auto* ini = p.najdiText(r.inicialy);
    ASSERT_NE(ini, nullptr) << r.inicialy;
    EXPECT_EQ(ini->obd.t, r.y + 1);
  }
  EXPECT_EQ(p.najdiText("Petr"), nullptr) << "three lines at most";
  EXPECT_EQ(p.najdiText("Skupina nemá přiřazené techniky."), nullptr);
  // Line feeds alone must count as no technicians. The row has no customer either, hence "bez
  // skupiny".
  nastavStroje({{.technici = "\n\n"}});
  kresli();
  EXPECT_NE(p.najdiText("Skupina nemá přiřazené techniky."), nullptr);
  EXPECT_NE(p.najdiText("bez skupiny"), nullptr);
}

TEST_F(KartaStroje, UdajeAHlavicka) {
  // The type is left unset, so the summary must join three parts without an empty place between
  // the dots.
  nastavStroje({{.system = "Debian 12",
                 .zakaznik = "Alfa",
                 .stavText = "Dostupný",
                 .verze = "2.1",
                 .druhVerze = 2,
                 .disk = "12 GB volno"}});
  s->vybranyStroj = 1;
  kresli();
  EXPECT_NE(p.najdiText("Alfa · Debian 12 · Dostupný"), nullptr);
  EXPECT_NE(p.najdiText("2.1 · starší verze"), nullptr);
  // Rows only for values present, 28 apart.
  EXPECT_EQ(p.najdiText("Disk")->obd.t, 261);
  // The agent is the third entry in the card's table, but it takes the second place because
  // "Nahoře" has no value.
  EXPECT_EQ(p.najdiText("Agent")->obd.t, 289);
  EXPECT_EQ(p.najdiText("Nahoře"), nullptr);
  nastavStroje({{}});
  kresli();
  EXPECT_NE(p.najdiText("neohlásil se"), nullptr);
  // With the disk gone as well, the agent row moves up to the first place.
  EXPECT_EQ(p.najdiText("Agent")->obd.t, 261);
}

// The header's glyph takes its colour from which glyph the row says it is, not from the character
// drawn: a glyph drawn differently keeps the colour.
TEST_F(KartaStroje, BarvaZnakuPodleDruhu) {
  // "●" appears twice, once as Zapnuto and once as Vypnuto, with different colours expected. A
  // colour chosen from the character could not satisfy both.
  struct Pripad {
    const char* glyf;
    ZnakRadku znak;
    std::uint32_t barva;
  } pripady[] = {
      {"●", ZnakRadku::Zapnuto, 0x3EDCB4}, {"◉", ZnakRadku::Zapnuto, 0x3EDCB4}, {"✓", ZnakRadku::Hotovo, 0x3EDCB4},
      {"◐", ZnakRadku::Probiha, 0xE9C46A}, {"✕", ZnakRadku::Selhani, 0xE0574A}, {"✖", ZnakRadku::Selhani, 0xE0574A},
      {"●", ZnakRadku::Vypnuto, 0x6B7C92}, {"○", ZnakRadku::Zadny, 0x6B7C92},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.glyf);
    nastavStroje({{.nazev = "Server", .glyf = c.glyf, .znak = c.znak}});
    s->vybranyStroj = 1;
    kresli();
    const auto* t = p.najdiText(c.glyf);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->barva, rgb(c.barva));
  }
}

// The caret follows the text while editing and is left out where no room is left for it.
TEST_F(KartaStroje, KurzorPoznamky) {
  nastavStroje({{}});
  s->kresleniOtevriStroj(1);
  const struct {
    std::string poznamka;
    bool uprava, kurzor;
    const char* text;
  } pripady[] = {
      {"ab ", true, true, "ab "},
      {"ab ", false, false, "ab "},
      {std::string(80, 'x'), true, false, nullptr},  // 80 × 7 = 560: the caret would pass P − 14
      {"", true, false, "Pište…"},
      {"", false, false, "Bez poznámky."},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.poznamka);
    // Both fields are overwritten in every pass, so a case does not depend on the one before it.
    s->poznamkaKarty.nastav(c.poznamka);
    s->upravaPoznamky = c.uprava;
    kresli();
    // The caret has no text to find, so it is told from the other fills by its vertical span of
    // 426 to 444.
    const Zaznam::Tah* kurzor = nullptr;
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Vypln && t.obd.t == 426 && t.obd.b == 444) kurzor = &t;
    EXPECT_EQ(kurzor != nullptr, c.kurzor);
    // Three characters of 7 give 478 + 12 + 21 + 1 = 512.
    if (kurzor) { EXPECT_FLOAT_EQ(kurzor->obd.l, N + 12 + 3 * 7 + 1) << "trailing spaces count"; }
    if (c.text) { EXPECT_NE(p.najdiText(c.text), nullptr); }
    EXPECT_NE(
        p.najdiText(c.uprava ? "Uloží se, jakmile kliknete jinam." : "Vidí jen technici vašeho účtu, ne zákazník."),
        nullptr);
  }
}

// In pixels: the dimmed backdrop and the card's fill, at scale 1.5 with an offset.
TEST_F(KartaStroje, PozadiACartaVPixelech) {
  nastavStroje({{.nazev = "PC"}});
  s->vybranyStroj = 1;
  // The image has room for the 1280 × 800 content at scale 1.5 plus 10 pixels for the offset.
  platno::Obraz o(1280 * 3 / 2 + 10, 800 * 3 / 2 + 10);
  o.platno().vymaz({255, 255, 255});
  o.platno().transformace(1.5f, 10, 6);
  // A separate frame is needed because the fixture's own one draws on the recording canvas. The
  // hit areas are shared, so they are reset by hand before drawing.
  Snimek ko{*s, z, o.platno()};
  z.zacniKresleni();
  kresliKartuStroje(ko, 248, 1032, 800);
  // Maps a content point through the same scale and offset as the canvas: (300, 60) is read at
  // pixel (460, 96).
  const auto px = [&](float x, float y) {
    return o.pixel(static_cast<int>(x * 1.5f + 10), static_cast<int>(y * 1.5f + 6));
  };
  // White under 0x06090C at 0.74: 255 × 0.26 + 6 × 0.74 ≈ 71.
  EXPECT_NEAR(px(300, 60).r, 71, 2);
  EXPECT_EQ(px(100, 60), (platno::Barva{255, 255, 255})) << "the sidebar stays clear";
  // x = F + 300 = 754 lies between the state column, which ends at 753, and the technicians'
  // column, which starts at 775, so the pixel shows the bare fill.
  EXPECT_EQ(px(F + 300, 240), (platno::Barva{0x11, 0x19, 0x25}));
}

}  // namespace
}  // namespace okno
