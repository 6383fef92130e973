/*
 * Checks the edit field alone first, then the seven fields that `Editace` builds on it. The field
 * tests feed key presses and mouse indices into a `PoleEditace` and compare text, caret and
 * anchor, with a fixed 10 px character width where pixels matter. The `SeEditaci` tests share one
 * drawing state between the fixture and `Editace`: they prepare screens and file listings through
 * `s`, send keys to `e`, then look at the returned `Ucinek` and at what changed in `s`. Offsets
 * are bytes, so Czech letters shift them against character counts.
 */
#include "okno/stav/pole.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/stav/editace.hpp"
#include "okno/stav/stav_test.hpp"
#include "zaklad/utf8.hpp"

namespace okno {
namespace {

using K = KlavesaPole;

// Shift comes before Ctrl in the arguments, so a Ctrl key alone needs an explicit false for Shift.
Stisk k(K klavesa, bool shift = false, bool ctrl = false) { return {.klavesa = klavesa, .shift = shift, .ctrl = ctrl}; }
// The key stays `Jina`, which sends the text down the default branch of `klavesa`, as for a key
// that merely types.
Stisk t(std::string text) { return {.text = std::move(text)}; }
Stisk ctrl(K klavesa) { return k(klavesa, false, true); }

// Every character is 10 pixels wide.
int pevna(std::string_view s) { return 10 * static_cast<int>(zaklad::pocetZnaku(s)); }

struct Pripad {
  const char* nazev;
  std::string pocatek;  // text set first, caret at its end
  std::vector<Stisk> klavesy;
  std::string text;
  // After "abcř" the caret stands at 5, not 4, because "ř" takes two bytes.
  std::size_t kurzor, kotva;  // byte offsets
};

TEST(PoleEditace, KlavesyMeniTextKurzorAVyber) {
  // Caret and anchor are equal in rows that end without a selection. In the row with Shift+Home
  // and then a plain Right, the selection 0..4 collapses to its right edge, so both end at 4.
  const std::vector<Pripad> pripady{
      {"psaní na konec", "ab", {t("c"), t("ř")}, "abcř", 5, 5},
      {"vlevo a psaní doprostřed", "ab", {k(K::Vlevo), t("x")}, "axb", 2, 2},
      {"Shift+šipky vybírají a psaní vybrané nahradí",
       "abcd",
       {k(K::Vlevo, true), k(K::Vlevo, true), t("Ž")},
       "abŽ",
       4,
       4},
      {"šipka bez Shiftu výběr zruší na jeho kraji", "abcd", {k(K::Domu, true), k(K::Vpravo)}, "abcd", 4, 4},
      {"Home a Shift+End vybere vše", "abc", {k(K::Domu), k(K::Konec, true)}, "abc", 3, 0},
      {"Backspace maže znak před kurzorem celý", "aě", {k(K::Zpet)}, "a", 1, 1},
      {"Delete maže znak za kurzorem", "abc", {k(K::Domu), k(K::Smaz)}, "bc", 0, 0},
      {"Backspace na začátku nic", "ab", {k(K::Domu), k(K::Zpet)}, "ab", 0, 0},
      {"Ctrl+šipka skáče po slovech",
       "jedna dva tři",
       {k(K::Vlevo, false, true), k(K::Vlevo, false, true)},
       "jedna dva tři",
       6,
       6},
      {"Ctrl+Shift+šipka vybírá slovo", "jedna dva", {k(K::Domu), k(K::Vpravo, true, true)}, "jedna dva", 6, 0},
      {"Ctrl+Backspace maže slovo", "jedna dva", {k(K::Zpet, false, true)}, "jedna ", 6, 6},
      {"Ctrl+A vybere vše, psaní vše nahradí", "abc", {ctrl(K::A), t("z")}, "z", 1, 1},
      {"Ctrl+X vyjme výběr", "abc", {k(K::Vlevo, true), ctrl(K::X)}, "ab", 2, 2},
      {"Ctrl+Z vrátí poslední změnu", "ab", {t("c"), ctrl(K::Z)}, "ab", 2, 2},
      {"řídicí znaky se nepíší", "a", {t("\t"), t("\r"), t("\x7f")}, "a", 1, 1},
      {"Enter a Escape pole nezmění", "a", {k(K::Enter), k(K::Escape)}, "a", 1, 1},
  };
  for (const Pripad& p : pripady) {
    // A fresh field for each row, so no undo copy or selection leaks from one case into the next.
    PoleEditace f;
    f.nastav(p.pocatek);
    for (const Stisk& s : p.klavesy) f.klavesa(s);
    EXPECT_EQ(f.text(), p.text) << p.nazev;
    EXPECT_EQ(f.kurzor(), p.kurzor) << p.nazev;
    EXPECT_EQ(f.kotva(), p.kotva) << p.nazev;
  }
}

TEST(PoleEditace, SchrankaAKlavesyKteraPoleNechava) {
  PoleEditace f;
  f.nastav("ahoj světe");
  // Ctrl+Left stops at byte 5, the start of "světe", and Shift+End selects from there to byte 11.
  f.klavesa(k(K::Vlevo, false, true));
  f.klavesa(k(K::Konec, true));
  // Copying leaves the selection in place; the paste further down relies on it still being there.
  EXPECT_EQ(f.klavesa(ctrl(K::C)).doSchranky, "světe");
  EXPECT_EQ(f.klavesa(k(K::Vlozit, false, true)).doSchranky, "světe");
  EXPECT_EQ(f.text(), "ahoj světe");  // copying changes nothing
  EXPECT_TRUE(f.klavesa(ctrl(K::V)).chceSchranku);
  EXPECT_TRUE(f.klavesa(k(K::Vlozit, true)).chceSchranku);
  // A paste replaces the selection with its first line only.
  EXPECT_TRUE(f.vloz("lidi\r\ndruhý řádek"));
  EXPECT_EQ(f.text(), "ahoj lidi");
  // Keys the field has no use for go on to the window.
  for (const Stisk& s :
       {k(K::Enter), k(K::Escape), k(K::Tab), k(K::F2), Stisk{.klavesa = K::Jina, .alt = true, .text = "x"}})
    EXPECT_FALSE(f.klavesa(s).zpracovano);
}

TEST(PoleEditace, LimitJednotekUtf16) {
  PoleEditace f(5);
  f.nastav("abcdefgh");
  EXPECT_EQ(f.text(), "abcde");
  f.nastav("abcd");
  // "abcd" uses four of the five units. The "ě" that follows fits because it is one unit, though
  // two bytes.
  EXPECT_FALSE(f.pis("😀"));  // two units do not fit into one
  EXPECT_TRUE(f.pis("ě"));
  EXPECT_FALSE(f.pis("x"));
  // Typing over a selection frees its units first.
  f.klavesa(k(K::Vlevo, true));
  // Two steps with Shift select "dě", which gives back two units, exactly what the emoji needs
  // beside "abc".
  f.klavesa(k(K::Vlevo, true));
  EXPECT_TRUE(f.pis("😀"));
  EXPECT_EQ(f.text(), "abc😀");
  EXPECT_EQ(zaklad::jednotkyUtf16(f.text()), 5u);
}

TEST(PoleEditace, HesloUkazujePuntikyANicNedaDoSchranky) {
  PoleEditace f(255, true);
  f.nastav("tajné");
  EXPECT_EQ(f.zobrazeny(), "●●●●●");
  f.vyberVse();
  // The key counts as handled although nothing is copied, so the window does not get a Ctrl+C
  // meant for the password field.
  const VysledekPole c = f.klavesa(ctrl(K::C));
  EXPECT_TRUE(c.zpracovano);
  EXPECT_FALSE(c.doSchranky);
  EXPECT_FALSE(f.klavesa(ctrl(K::X)).doSchranky);
  EXPECT_EQ(f.text(), "tajné");  // a cut that gives nothing takes nothing either
  // Everything is still selected after the refused cut, so "x" replaces the whole password.
  EXPECT_TRUE(f.klavesa(t("x")).textZmenen);
  EXPECT_FALSE(f.zpet());  // no copy of the old password is kept for undo
  f.vymaz();
  EXPECT_EQ(f.text(), "");
}

TEST(PoleEditace, MysVybiraADvojklikBereSlovo) {
  PoleEditace f;
  f.nastav("jedna  dva tři");
  f.stisk(2, false);
  // Up to "tři" character indices and byte offsets agree, so indices 2 and 9 are also the expected
  // bytes.
  f.tah(9);
  EXPECT_EQ(f.vyber(), (std::pair<std::size_t, std::size_t>{2, 9}));
  f.stisk(13, true);  // Shift+click extends from the anchor
  EXPECT_EQ(f.kotva(), 2u);
  EXPECT_EQ(f.kurzor(), 14u);  // "ř" takes two bytes
  // Index 8 lies inside "dva", whose bytes are 7..10; the end offset is exclusive.
  f.dvojklik(8);
  EXPECT_EQ(f.vyber(), (std::pair<std::size_t, std::size_t>{7, 10}));
  f.dvojklik(5);  // between two words: the spaces
  EXPECT_EQ(f.vyber(), (std::pair<std::size_t, std::size_t>{5, 7}));
  f.dvojklik(14);  // past the end: the last word
  EXPECT_EQ(f.vyber(), (std::pair<std::size_t, std::size_t>{11, 15}));
}

TEST(PoleEditace, PosunDrziKurzorVidet) {
  PoleEditace f;
  f.nastav("0123456789abcdefghij");  // 200 px in a field of 101 px
  // One of the 101 pixels is kept for the caret, which leaves room for ten characters of 10 px.
  f.posunKKurzoru(pevna, 101);
  EXPECT_EQ(f.prvniViditelny(), 10u);  // caret at the end: the last ten characters
  EXPECT_EQ(f.znakNaX(0, pevna), 10u);
  EXPECT_EQ(f.znakNaX(34, pevna), 13u);  // nearest boundary
  EXPECT_EQ(f.znakNaX(500, pevna), 20u);
  EXPECT_EQ(f.znakNaX(-5, pevna), 9u);  // dragging left of the field scrolls back
  // The caret at 0 is left of the view, so the scroll position drops straight to it.
  f.klavesa(k(K::Domu));
  f.posunKKurzoru(pevna, 101);
  EXPECT_EQ(f.prvniViditelny(), 0u);
  f.klavesa(k(K::Konec));
  f.posunKKurzoru(pevna, 101);
  // Five characters, 50 px, remain. The view starts at 10, is first pulled back to the caret at 5,
  // then walks to 0 because the whole rest fits into 100 px.
  for (int i = 0; i < 15; ++i) f.klavesa(k(K::Zpet));
  f.posunKKurzoru(pevna, 101);
  EXPECT_EQ(f.prvniViditelny(), 0u);  // the rest fits again: nothing stays scrolled off
}

// ---- the seven fields

struct SeEditaci : SeStavem {
  // Works on the fixture's own state, so effects on drawn boxes, the rename and the focus flags
  // can be read through `s`.
  Editace e{*s};
};

TEST_F(SeEditaci, EmailAHesloEnterPrihlasi) {
  e.nastavFokus(DruhPole::Heslo);
  e.klavesa(t("x"));
  EXPECT_EQ(e.pole(DruhPole::Heslo).text(), "x");
  const Ucinek u = e.klavesa(k(K::Enter));
  // Enter in the password field asks the window to run the click with id 10 instead of acting
  // itself.
  EXPECT_EQ(u.akce, 10);
  EXPECT_TRUE(u.zpracovano);
  EXPECT_FALSE(e.klavesa(k(K::Tab)).zpracovano);  // Tab moves the focus in the window
}

TEST_F(SeEditaci, HledaniHlasiKazdouZmenuEscapeJednou) {
  e.nastavFokus(DruhPole::Hledani1);
  Ucinek u = e.klavesa(t("a"));
  ASSERT_TRUE(u.hledani);
  EXPECT_EQ(*u.hledani, "a");
  EXPECT_EQ(u.panelHledani, 1);
  // The report carries the whole search text, not the character just typed.
  EXPECT_EQ(e.klavesa(t("b")).hledani, "ab");
  EXPECT_FALSE(e.klavesa(ctrl(K::A)).hledani);
  EXPECT_FALSE(e.klavesa(ctrl(K::C)).hledani);  // copying changes nothing
  EXPECT_FALSE(e.klavesa(k(K::Enter)).hledani);
  u = e.klavesa(k(K::Escape));
  // An empty string is a report that the search was cleared, unlike the missing value in the next
  // check, which means there is nothing to tell the pane.
  EXPECT_EQ(u.hledani, "");
  EXPECT_FALSE(e.klavesa(k(K::Escape)).hledani);  // already empty: not reported again
  // A paste arrives later and is reported when it changed the text.
  EXPECT_EQ(e.klavesa(ctrl(K::V)).vlozit, CilVlozeni::Pole);
  EXPECT_EQ(e.vlozeno(CilVlozeni::Pole, "zpráva.txt").hledani, "zpráva.txt");
}

TEST_F(SeEditaci, PrejmenovaniPredvybereJmenoPredPosledniTeckou) {
  // The second value is where the preselection ends: "zprava.2024" has 11 characters. A dot in
  // first place does not split the name, so ".bashrc" is selected whole, as is "README" without a
  // dot.
  struct {
    const char* jmeno;
    std::size_t vybrano;
  } const pripady[]{{"zprava.2024.pdf", 11}, {".bashrc", 7}, {"README", 6}, {"archiv.tar.gz", 10}};
  for (const auto& p : pripady) {
    s->kresleniSouboryPanel(0, "/d", VypisPanelu::rozeber(std::string("s\t") + p.jmeno + "\t1 B\t"), "");
    s->kresleniSouboryKlik(0, 0, false);
    ASSERT_TRUE(e.zacniPrejmenovani()) << p.jmeno;
    EXPECT_EQ(e.fokus(), DruhPole::Prejmenovani);
    EXPECT_EQ(e.pole(DruhPole::Prejmenovani).vyber(), (std::pair<std::size_t, std::size_t>{0, p.vybrano})) << p.jmeno;
    // Ends the rename so that the next name starts from an idle state.
    e.ukonciPrejmenovani();
  }
}

TEST_F(SeEditaci, PrejmenovaniJenJednohoSouboru) {
  s->kresleniSouboryPanel(0, "/d", VypisPanelu::rozeber("a\tSlozka\ns\ta.txt\ns\tb.txt"), "");
  s->kresleniSouboryKlik(0, 1, false);
  // The second click, made with true, leaves both files selected, and a rename needs exactly one.
  s->kresleniSouboryKlik(0, 2, true);
  EXPECT_FALSE(e.zacniPrejmenovani());  // two files
  s->kresleniSouboryZrusVyber(0);
  s->kresleniSouboryKlik(0, 0, false);
  EXPECT_FALSE(e.zacniPrejmenovani());  // a folder (it cannot even be selected)
  EXPECT_EQ(e.fokus(), std::nullopt);
}

TEST_F(SeEditaci, PrejmenovaniEnterEscapeAZtrataFokusu) {
  s->kresleniSouboryPanel(1, "/d", VypisPanelu::rozeber("s\ta.txt"), "");
  // The rename follows the active pane, so pane 1 has to be made active before its row is
  // selected.
  s->kresleniSouboryAktivni(1);
  s->kresleniSouboryKlik(1, 0, false);

  ASSERT_TRUE(e.zacniPrejmenovani());
  // The preselected "a" is replaced and the ending stays, which gives "b.txt".
  e.klavesa(t("b"));
  Ucinek u = e.klavesa(k(K::Enter));
  ASSERT_TRUE(u.prejmenovat);
  EXPECT_EQ(u.prejmenovat->panel, 1);
  EXPECT_EQ(u.prejmenovat->stare, "a.txt");
  EXPECT_EQ(u.prejmenovat->nove, "b.txt");
  EXPECT_TRUE(u.rozmistit);
  // -1 means that no pane has a rename running.
  EXPECT_EQ(s->kresleniSouboryPrejmenovaniPanel(), -1);
  EXPECT_EQ(e.fokus(), std::nullopt);

  ASSERT_TRUE(e.zacniPrejmenovani());
  EXPECT_FALSE(e.klavesa(k(K::Enter)).prejmenovat);  // unchanged name: dropped

  ASSERT_TRUE(e.zacniPrejmenovani());
  // The first Delete removes the preselected "a", the second the dot; Ctrl+A and one more Delete
  // clear the remaining "txt".
  e.klavesa(k(K::Smaz));
  e.klavesa(k(K::Smaz));  // everything selected is gone, then the rest
  e.klavesa(ctrl(K::A));
  e.klavesa(k(K::Smaz));
  EXPECT_FALSE(e.klavesa(k(K::Enter)).prejmenovat);  // empty name: dropped

  ASSERT_TRUE(e.zacniPrejmenovani());
  e.klavesa(t("c"));
  EXPECT_FALSE(e.klavesa(k(K::Escape)).prejmenovat);
  EXPECT_EQ(s->kresleniSouboryPrejmenovaniPanel(), -1);

  ASSERT_TRUE(e.zacniPrejmenovani());
  // Losing the keyboard to another field ends the rename just as Enter and Escape do.
  e.nastavFokus(DruhPole::Hledani0);  // a click elsewhere
  EXPECT_EQ(s->kresleniSouboryPrejmenovaniPanel(), -1);
}

TEST_F(SeEditaci, CisloBereJenCisliceAVlozeniDeseti) {
  EXPECT_TRUE(e.nastavFokus(DruhPole::Cislo).prekreslit);
  // The field itself is invisible, so its focus is mirrored into the state of the drawn boxes.
  EXPECT_TRUE(s->cislo.fokus);
  e.klavesa(t("a"));
  e.klavesa(t("1"));
  // The letter was dropped and the digit fills the first of ten places; unfilled places read as
  // spaces.
  EXPECT_EQ(s->kresleniCisloText(), "1         ");
  EXPECT_EQ(e.klavesa(k(K::Enter)).akce, 122);
  EXPECT_EQ(e.klavesa(ctrl(K::V)).vlozit, CilVlozeni::Cislo);
  EXPECT_EQ(e.klavesa(k(K::Vlozit, true)).vlozit, CilVlozeni::Cislo);
  // The digits are picked out of the surrounding words and spaces, and the ten found replace the
  // "1" typed before.
  e.vlozeno(CilVlozeni::Cislo, "Kód: 123 456 7890");
  EXPECT_EQ(s->kresleniCisloText(), "1234567890");
  e.nastavFokus(std::nullopt);
  EXPECT_FALSE(s->cislo.fokus);
}

TEST_F(SeEditaci, PozvankaPiseDoOkenekAEnterKontroluje) {
  e.nastavFokus(DruhPole::Pozvanka);
  EXPECT_TRUE(s->pozvankaPole.fokus);
  e.klavesa(t("A7f3k9x"));
  // Letters are lowered, and the eighth place stays blank because seven characters were typed.
  EXPECT_EQ(s->kresleniPozvankaText(), "a7f3k9x ");
  // Enter asks for id 19 even with a place still empty.
  EXPECT_EQ(e.klavesa(k(K::Enter)).akce, 19);
  e.klavesa(k(K::Domu));
  e.klavesa(k(K::Smaz));
  // Delete blanks the place under the caret; the characters after it do not move left as they
  // would in a plain field.
  EXPECT_EQ(s->kresleniPozvankaText(), " 7f3k9x ");
  const Ucinek u = e.klavesa(ctrl(K::V));
  EXPECT_EQ(u.vlozit, CilVlozeni::Pozvanka);
  e.vlozeno(CilVlozeni::Pozvanka, "");  // nothing found: the boxes stay
  EXPECT_EQ(s->kresleniPozvankaText(), " 7f3k9x ");
  e.vlozeno(CilVlozeni::Pozvanka, "b2c3d4e5");
  EXPECT_EQ(s->kresleniPozvankaText(), "b2c3d4e5");
}

TEST_F(SeEditaci, RozmisteniPodleObrazovkyAPrvku) {
  // Supplies rectangles regardless of the screen, so a field can be hidden either because its
  // element is missing here or because the screen does not use it.
  const auto prvky = [](int id) -> std::optional<UmisteniPole> {
    if (id == 119) return UmisteniPole{true, 100, 200, 300, 40};
    if (id == 121) return UmisteniPole{true, 50, 60, 400, 48};
    if (id == 5104) return UmisteniPole{true, 10, 20, 200, 12};
    return std::nullopt;
  };
  const auto vyska = [](int pismo) { return pismo == 15 ? 18 : 0; };
  s->kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
  e.rozmisti(prvky, vyska);
  // The sides are inset by 12, so 300 becomes 276. The height is the 18 px line plus 4, and the 22
  // px are centred in 40: 200 + 9 = 209.
  EXPECT_EQ(e.umisteni(DruhPole::Email), (UmisteniPole{true, 112, 209, 276, 22}));
  EXPECT_FALSE(e.umisteni(DruhPole::Heslo).videt);  // its element was not drawn
  // Element 121 has a rectangle, yet the field stays hidden on the e-mail sign-in screen.
  EXPECT_FALSE(e.umisteni(DruhPole::Cislo).videt);

  e.nastavFokus(DruhPole::Email);
  s->kresleniNastavObrazovku(obrazovka::Technik);
  e.rozmisti(prvky, vyska);
  // Just one pixel at the corner of the drawn boxes, enough to hold the keyboard.
  EXPECT_EQ(e.umisteni(DruhPole::Cislo), (UmisteniPole{true, 50, 60, 1, 1}));
  EXPECT_EQ(e.umisteni(DruhPole::Hledani0), (UmisteniPole{true, 10, 20, 200, 12}));  // no text height: 20, cut to 12
  EXPECT_FALSE(e.umisteni(DruhPole::Prejmenovani).videt);                            // no rename running
  EXPECT_FALSE(e.umisteni(DruhPole::Email).videt);
  EXPECT_EQ(e.fokus(), std::nullopt);  // the hidden field let the keyboard go
}

TEST_F(SeEditaci, MysVPoliBereFokusAKurzor) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  e.rozmisti(
      [](int id) -> std::optional<UmisteniPole> {
        if (id == 5104) return UmisteniPole{true, 100, 10, 200, 24};
        // The boxes' rectangle starts at 0,0, so the one-pixel number field lies exactly where the
        // first press lands.
        if (id == 121) return UmisteniPole{true, 0, 0, 400, 48};
        return std::nullopt;
      },
      [](int) { return 16; });
  e.pole(DruhPole::Hledani0).nastav("jedna dva");
  const auto sirka = [](DruhPole, std::string_view t) { return pevna(t); };
  Ucinek u;
  EXPECT_FALSE(e.stiskMysi(0, 0, false, false, sirka, u));  // the catcher's pixel is the boxes'
  EXPECT_FALSE(e.stiskMysi(99, 20, false, false, sirka, u));
  // The text starts `Okraj` pixels inside the field, so 31 px falls between the boundaries at 30
  // and 40 and the caret goes to 3.
  ASSERT_TRUE(e.stiskMysi(100 + Editace::Okraj + 31, 20, false, false, sirka, u));
  EXPECT_EQ(e.fokus(), DruhPole::Hledani0);
  EXPECT_EQ(e.pole(DruhPole::Hledani0).kurzor(), 3u);
  // 70 px is the boundary of character 7; the anchor stays at 3, where the press put it.
  EXPECT_TRUE(e.tahMysi(100 + Editace::Okraj + 70, sirka));
  EXPECT_EQ(e.pole(DruhPole::Hledani0).vyber(), (std::pair<std::size_t, std::size_t>{3, 7}));
  e.pustMysi();
  EXPECT_FALSE(e.tahMysi(100, sirka));
  // 75 px is halfway between 70 and 80, and the tie goes to 7, inside "dva", so bytes 6..9 are
  // selected.
  ASSERT_TRUE(e.stiskMysi(100 + Editace::Okraj + 75, 20, false, true, sirka, u));
  EXPECT_EQ(e.pole(DruhPole::Hledani0).vyber(), (std::pair<std::size_t, std::size_t>{6, 9}));
}

}  // namespace
}  // namespace okno
