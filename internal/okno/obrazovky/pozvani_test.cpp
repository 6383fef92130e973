// Screens 6 and 7: the invitation question laid out from its measured texts, the invitation code.
#include <string>
#include <vector>

#include "okno/obrazovky/zakaznik_b_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

struct Pozvani : ObrazovkaB {
  bool kresli() { return ObrazovkaB::kresli(obrazovka::OtazkaPozvani, kresliOtazkuPozvani); }
  void otazka(std::string jmeno, std::string firma, std::string souhrn) {
    s->kresleniZneniSouhlasu("Pozvánka k trvalému přístupu", "", "Přijmout", "Ne");
    s->kresleniOtazkaPozvani(jmeno, firma, souhrn);
  }
};

// The card's top follows the who-line (16 under it, never above 100) and its height the bullets and
// the summary; the answer buttons and the footer follow the card.
TEST_F(Pozvani, KartaTlacitkaAPaticka) {
  struct Pripad {
    const char* jmeno;
    std::string firma, souhrn, poznamka;
    std::vector<std::string> body;
    float nahore, dole;
    bool paticka;
  };
  const Pripad pripady[] = {
      {"bez bodů a souhrnu", "", "", "", {}, 100, 136, true},
      // 19 + 50 characters wrap into two 14-unit lines at 412: the line ends at 92.
      {"dvouřádkový kdo", std::string(50, 'f'), "", "", {}, 108, 144, true},
      // 14 + 14 + 28 (60 characters at 354) + the summary 12 + 14.
      {"body a souhrn", "", "Soubory, restart", "", {"Krátký bod", std::string(60, 'x')}, 100, 218, true},
      // Bullets of 5 and 4 lines, a summary of two (24 + 14) and a note of 5 lines (255 characters,
      // as many as it holds): the note ends at 466 and takes the footer's place; 4 lines end at 452.
      {"poznámka do 466",
       "",
       std::string(60, 's'),
       std::string(255, 'n'),
       {std::string(250, 'b'), std::string(200, 'c')},
       100,
       314,
       false},
      {"poznámka do 452",
       "",
       std::string(60, 's'),
       std::string(232, 'n'),
       {std::string(250, 'b'), std::string(200, 'c')},
       100,
       314,
       true},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniZneniSouhlasu("Pozvánka", c.poznamka, "Přijmout", "Ne");
    for (const auto& b : c.body) s->kresleniBodSouhlasu(b);
    s->kresleniOtazkaPozvani("Eva", c.firma, c.souhrn);
    EXPECT_EQ(kresli(), c.paticka);
    const auto* karta = obrys(14);
    ASSERT_NE(karta, nullptr);
    EXPECT_EQ(karta->obd, (platno::Obd{24, c.nahore, 436, c.dole}));
    // "Ne" is 14 wide: the secondary button is 58 wide, the primary ends 10 before it.
    EXPECT_EQ(zasah(idy::PozvaniAno), (Obdelnik{24, c.dole + 20, 368, c.dole + 66}));
    EXPECT_EQ(zasah(idy::PozvaniNe), (Obdelnik{378, c.dole + 20, 436, c.dole + 66}));
    EXPECT_EQ(registrovano(idy::PozvaniPozdeji), !c.souhrn.empty());
  }
}

TEST_F(Pozvani, KdoSeZeptal) {
  struct Pripad {
    std::string jmeno, firma, radek;
  };
  const Pripad pripady[] = {
      {"Eva Malá", "Servis s.r.o.", "Eva Malá ze společnosti Servis s.r.o."},
      {"Eva Malá", "", "Eva Malá"},
      {"", "Servis", "Technik ze společnosti Servis"},
      {"", "", "Technik"},
      // 127 + 16 + 127 characters are cut to 223.
      {std::string(127, 'j'), std::string(127, 'f'), std::string(127, 'j') + " ze společnosti " + std::string(80, 'f')},
  };
  for (const auto& c : pripady) {
    otazka(c.jmeno, c.firma, "");
    kresli();
    const auto* t = p.najdiText(c.radek);
    ASSERT_NE(t, nullptr) << c.radek;
    EXPECT_EQ(t->barva, rgb(zakaznik::Druhotna));
    EXPECT_EQ(t->zarovnani, platno::Zarovnani::NaStred);
  }
}

// Bullets: a dot each, the first in the text colour, the rest secondary; an empty one (possible only
// if the state holds one) still takes its gap and draws its dot. The summary's "Upravit" link is
// trailing with the summary beside it.
TEST_F(Pozvani, BodySouhrnAOdkaz) {
  otazka("Eva", "", "Soubory, restart");
  s->kresleniBodSouhlasu("první");
  s->kresleniBodSouhlasu("druhý");
  s->kresleniBodSouhlasu("třetí");
  s->bodySouhlasu[1].vyprazdni();
  kresli();
  std::vector<float> tecky;
  for (const auto& t : p.tahy)
    if (t.druh == Zaznam::Druh::Kruh) tecky.push_back(t.obd.t + t.polomer);
  EXPECT_EQ(tecky, (std::vector<float>{127, 155, 169}));
  EXPECT_EQ(p.najdiText("první")->barva, rgb(zakaznik::Inkoust));
  EXPECT_EQ(p.najdiText("třetí")->barva, rgb(zakaznik::Druhotna));
  EXPECT_EQ(p.najdiText("třetí")->obd, (platno::Obd{64, 160, 418, 174}));
  // The last bullet ends at 174: separator at 181, link and summary from 188.
  EXPECT_EQ(zasah(idy::PozvaniPozdeji), (Obdelnik{372, 188, 418, 208}));
  EXPECT_EQ(p.najdiText("Soubory, restart")->obd, (platno::Obd{42, 188, 362, 200}));
  EXPECT_EQ(obrys(14)->obd.b, 100 + 36 + 14 + 0 + 14 + 14 + 14 + 12 + 14);

  // Hovered, the link turns to the text colour; with the keyboard focus it gets its ring.
  z.kresleniNastavNad(380, 195, false, false);
  z.kresleniNastavFokus(idy::PozvaniPozdeji);
  kresli();
  EXPECT_EQ(p.najdiText("Upravit")->barva, rgb(zakaznik::Inkoust));
  const auto* kruh = obrys(8);
  ASSERT_NE(kruh, nullptr);
  EXPECT_EQ(kruh->obd, (platno::Obd{366, 185, 424, 211}));
}

struct KodPozvanky : ObrazovkaB {
  void kresli() { ObrazovkaB::kresli(obrazovka::KodPozvanky, kresliKodPozvanky); }
};

// Eight boxes in two groups of four span 43..417; the boxes' rectangles are left for the caret.
TEST_F(KodPozvanky, PolickaTlacitkoAOdkaz) {
  kresli();
  const auto& b = s->pozvankaPole.boxy;
  EXPECT_EQ(b[0], (Obdelnik{43, 176, 83, 228}));
  EXPECT_EQ(b[3], (Obdelnik{181, 176, 221, 228}));
  EXPECT_EQ(b[4], (Obdelnik{239, 176, 279, 228}));
  EXPECT_EQ(b[7], (Obdelnik{377, 176, 417, 228}));
  EXPECT_TRUE(registrovano(idy::PoleKoduPozvanky));
  EXPECT_TRUE(registrovano(idy::ZpetZPozvanky));
  EXPECT_EQ(zasah(idy::PotvrditPozvanku), (Obdelnik{26, 250, 434, 298}));
  // Without the code-later offer there is no link and no id 21; no status, no caution text.
  EXPECT_FALSE(registrovano(idy::PreskocitPozvanku));
  EXPECT_EQ(p.najdiText("Kód zatím nemám — uložit a dokončit později"), nullptr);

  s->kresleniStavPozvanky("Kód neplatí.");
  s->kresleniKodPozvankyPozdeji(true);
  kresli();
  const auto* chyba = p.najdiText("Kód neplatí.");
  ASSERT_NE(chyba, nullptr);
  EXPECT_EQ(chyba->barva, rgb(zakaznik::Pozor));
  EXPECT_EQ(chyba->obd, (platno::Obd{26, 308, 434, 350}));
  // 43 characters of 6 units, centred between 26 and 434.
  EXPECT_EQ(zasah(idy::PreskocitPozvanku), (Obdelnik{101, 360, 359, 378}));
  EXPECT_EQ(p.najdiText("Kód zatím nemám — uložit a dokončit později")->barva, rgb(zakaznik::Tlumena));
}

// Real fonts: the card starts at 100 under a one-line who-line; the accept button is accent-filled.
using PozvaniObraz = ObrazovkaNaObraze;
TEST_F(PozvaniObraz, KartaATlacitko) {
  s->kresleniZneniSouhlasu("Pozvánka", "", "Přijmout", "Odmítnout");
  s->kresleniBodSouhlasu("Technik se připojí, i když u počítače nebudete.");
  s->kresleniOtazkaPozvani("Eva", "", "");
  EXPECT_TRUE(kresli(obrazovka::OtazkaPozvani, kresliOtazkuPozvani));
  const Obdelnik ano = zasah(idy::PozvaniAno);
  ASSERT_GT(ano.dole, ano.nahore);
  EXPECT_EQ(pixel(230, 104), rgb(zakaznik::Bila));
  EXPECT_EQ(pixel(230, 96), rgb(Pozadi));
  EXPECT_EQ(pixel(ano.vlevo + 6, ano.dole - 6), rgb(zakaznik::Akcent));
}

}  // namespace
}  // namespace okno
