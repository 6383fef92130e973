/*
 * Feeds typed characters, pasted texts, wheel notches and pointer moves to the window state and
 * checks the fields they change. `Vstupy` adds a typing helper to the shared fixture, and
 * `TahZalozek` adds four tabs and sets by hand the scale, offset and strip that a drag reads. Most
 * steps continue from the state the previous one left, so they cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "okno/stav/stav_test.hpp"

namespace okno {
namespace {

struct Vstupy : SeStavem {
  // Sends each byte as one character, so it is only fit for ASCII text.
  void napis(std::string_view cislice) {
    for (char c : cislice) s->kresleniCisloZnak(static_cast<char32_t>(c));
  }
};

// An empty `zprava` marks a paste that is accepted. The rejected cases expect ten spaces, meaning
// that no digit was written.
TEST_F(Vstupy, VlozeniCislaZeSchranky) {
  struct {
    std::string text;
    std::string boxy;
    std::string zprava;
  } pripady[] = {
      {"123 456 7890", "1234567890", ""},
      {"Číslo: 123-456.789/0\n", "1234567890", ""},
      {"123\u00a0456\u202f7890", "1234567890", ""},
      {"123-456-789-01", "          ", "Kód má 10 číslic, ve schránce je číslo s 11 číslicemi."},
      {"tady 7 a nic", "          ", "Kód má 10 číslic, ve schránce je číslo s 1 číslicí."},
      {" 1 2", "          ", "Kód má 10 číslic, ve schránce je číslo s 2 číslicemi."},
      {"1234567890\n0987654321", "          ", "Ve schránce je víc kódů, zkopírujte jen jeden."},
      {"žádné", "          ", "Ve schránce není kód — žádné číslice."},
      {"1234567890 a 12", "1234567890", ""},
  };
  for (auto& p : pripady) {
    // Starts each case with empty boxes, so digits accepted earlier cannot pass for a result of
    // this one.
    s->cislo = {};
    s->kresleniCisloVloz(p.text);
    EXPECT_EQ(s->kresleniCisloText(), p.boxy) << p.text;
    EXPECT_EQ(s->cislo.zprava, p.zprava) << p.text;
    if (p.zprava.empty()) { EXPECT_EQ(s->cislo.kurzor, 9); }
  }
}

// Typing clears both the paste message and the status line, and the digits never get a gap between
// them.
TEST_F(Vstupy, PsaniDoCislaBezMezer) {
  s->cislo.zprava.nastav("stará zpráva");
  s->kresleniCisloNastavStav("stav");
  napis("12345678901");  // the eleventh overwrites box 9
  EXPECT_EQ(s->kresleniCisloText(), "1234567891");
  EXPECT_EQ(s->cislo.kurzor, 9);
  EXPECT_TRUE(s->kresleniCisloUplne());
  EXPECT_TRUE(s->cislo.zprava.prazdny());
  EXPECT_TRUE(s->cislo.stav.prazdny());

  s->kresleniCisloKurzor(0);  // Home
  // A digit typed over a filled box replaces just that one, and the cursor moves to the next.
  napis("7");
  EXPECT_EQ(s->kresleniCisloText(), "7234567891");
  EXPECT_EQ(s->cislo.kurzor, 1);

  s->cislo = {};
  napis("12");
  s->cislo.kurzor = 6;  // beyond the first empty box
  // "x" is ignored, and "3" goes to box 2, the first empty one, although the cursor stood at 6.
  napis("x3");
  EXPECT_EQ(s->kresleniCisloText(), "123       ");
  s->kresleniCisloKurzor(0);
  s->kresleniCisloZpet();  // the last digit, whatever the cursor
  EXPECT_EQ(s->kresleniCisloText(), "12        ");
  EXPECT_EQ(s->cislo.kurzor, 2);
  // Already on the first empty box, so it cannot go further right.
  s->kresleniCisloVpravo();
  EXPECT_EQ(s->cislo.kurzor, 2);
  s->kresleniCisloKurzor(9);  // End: no further than the first empty box
  EXPECT_EQ(s->cislo.kurzor, 2);
  s->cislo = {};
  s->kresleniCisloZpet();
  EXPECT_EQ(s->cislo.kurzor, 0);
}

TEST_F(Vstupy, KodPozvanky) {
  s->kresleniPozvankaVloz("A0b1-lOcD ef gh jk");  // 0, 1, l, o and the dash are not in the alphabet
  // Capitals are lowered and spaces skipped. The eight boxes are full after "h", so "jk" is lost.
  EXPECT_EQ(s->kresleniPozvankaText(), "abcdefgh");
  EXPECT_EQ(s->pozvankaPole.kurzor, 7);
  EXPECT_TRUE(s->kresleniPozvankaUplna());
  s->kresleniPozvankaZnak(U'Z');  // the last box is overwritten
  EXPECT_EQ(s->kresleniPozvankaZnakNa(7), 'z');
  // An index past the last box reads as an empty one.
  EXPECT_EQ(s->kresleniPozvankaZnakNa(8), 0);

  s->kresleniPozvankaSmaz();
  EXPECT_EQ(s->kresleniPozvankaText(), "abcdefg ");
  s->kresleniPozvankaZpet();  // empty at the cursor: back one and clear it
  EXPECT_EQ(s->kresleniPozvankaText(), "abcdef  ");
  EXPECT_EQ(s->pozvankaPole.kurzor, 6);
  s->kresleniPozvankaKurzor(2);
  s->kresleniPozvankaZpet();  // full at the cursor: cleared, cursor stays
  EXPECT_EQ(s->kresleniPozvankaText(), "ab def  ");
  EXPECT_EQ(s->pozvankaPole.kurzor, 2);

  s->kresleniPozvankaVymaz();
  s->kresleniPozvankaKurzor(5);
  s->kresleniPozvankaVloz("xyzw");
  // A paste starts at the cursor and leaves the boxes before it empty; only three fit, so "w" is
  // dropped.
  EXPECT_EQ(s->kresleniPozvankaText(), "     xyz");
  s->kresleniPozvankaKurzor(0);
  s->kresleniPozvankaVloz("01lo");  // nothing taken: the cursor stays
  EXPECT_EQ(s->pozvankaPole.kurzor, 0);
}

TEST_F(Vstupy, HledaniAPoznamka) {
  // The field holds 63 UTF-16 units, and "ř" is one unit though two bytes, so 63 of the 70 stay.
  for (int i = 0; i < 70; ++i) s->kresleniHledaniZnak(U'ř');
  EXPECT_EQ(s->hledani.jednotkyUtf16(), 63u);
  s->kresleniHledaniVymaz();
  for (int i = 0; i < 31; ++i) s->kresleniHledaniZnak(U'😀');  // 62 units; one more would split
  s->kresleniHledaniZnak(U'😀');
  EXPECT_EQ(s->hledani.jednotkyUtf16(), 62u);
  // The emoji needed two units and was refused whole, but the one unit still free takes a plain
  // letter.
  s->kresleniHledaniZnak(U'a');
  EXPECT_EQ(s->hledani.jednotkyUtf16(), 63u);

  s->kresleniHledaniVymaz();
  // Characters below 32 are control characters and do not enter the search text.
  s->kresleniHledaniZnak(U'\t');
  EXPECT_FALSE(s->kresleniJeHledani());
  s->strankaStroju = 3;
  s->hledaniZavreno = true;
  s->kresleniHledaniZnak(U'ž');
  EXPECT_EQ(s->kresleniHledaniText(), "ž");
  EXPECT_FALSE(s->hledaniZavreno);
  EXPECT_EQ(s->strankaStroju, 0);
  s->hledaniZavreno = true;
  s->strankaStroju = 2;
  s->kresleniHledaniZpet();
  s->kresleniHledaniZpet();  // nothing left: the list stays hidden, the page still goes to 0
  EXPECT_FALSE(s->hledaniZavreno);
  // Hidden again so that a deletion with nothing to delete is seen by itself: the first of the two
  // above had removed "ž" and reopened the list.
  s->hledaniZavreno = true;
  s->strankaStroju = 2;
  s->kresleniHledaniZpet();
  EXPECT_TRUE(s->hledaniZavreno);
  EXPECT_EQ(s->strankaStroju, 0);

  StrojProOkno z;
  z.poznamka = "původní";
  s->kresleniNastavStrojeZ(std::span(&z, 1));
  // No machine is open yet, so there is no original note to return.
  EXPECT_EQ(s->kresleniPoznamkaPuvodni(), "");
  // Opening the machine fills the edited note. The edits below change only that copy, and the line
  // feed is ignored, so "původní" becomes "původně" while the original stays.
  s->kresleniOtevriStroj(1);
  s->kresleniPoznamkaZpet();
  s->kresleniPoznamkaZnak(U'\n');
  s->kresleniPoznamkaZnak(U'ě');
  EXPECT_EQ(s->kresleniPoznamkaText(), "původně");
  EXPECT_EQ(s->kresleniPoznamkaPuvodni(), "původní");
}

// Uses the default shortcuts the fixture's attach set. The table covers an extra and a missing
// Shift, a digit outside 1 to 9 and a slot that does not exist.
TEST_F(Vstupy, Zkratky) {
  struct {
    int slot;
    std::int32_t klavesa;
    bool ctrl, shift, alt;
    bool je;
  } pripady[] = {
      {0, 'K', true, false, false, true},       {0, 'K', true, true, false, false},
      {1, '5', true, false, false, true},       {1, '0', true, false, false, false},
      {3, vk::Vpravo, true, true, false, true}, {3, vk::Vpravo, true, false, false, false},
      {4, 0x7A, false, false, false, true},     {5, 0x7A, false, false, false, false},
  };
  for (auto& p : pripady) EXPECT_EQ(s->kresleniJeZkratka(p.slot, p.klavesa, p.ctrl, p.shift, p.alt), p.je) << p.slot;
  // During capture even the right keys do not match; the invalid slot 7 below then leaves no slot
  // captured.
  s->kresleniZachytavejZkratku(0);
  EXPECT_FALSE(s->kresleniJeZkratka(0, 'K', true, false, false));
  s->kresleniZachytavejZkratku(7);
  EXPECT_EQ(s->kresleniZachytavanaZkratka(), -1);

  EXPECT_EQ(s->kresleniPopisZkratky(0), "Ctrl+K");
  EXPECT_EQ(s->kresleniPopisZkratky(1), "Ctrl+1 … 9");
  EXPECT_EQ(s->kresleniPopisZkratky(3), "Ctrl+Shift+← →");
  EXPECT_EQ(s->kresleniPopisZkratky(4), "F11");
  EXPECT_EQ(s->kresleniPopisZkratky(5), "");
  // Kind 0 with an arrow key means that one arrow, so the label shows one and not the pair.
  s->kresleniNastavZkratku(2, false, false, true, vk::Vlevo, 0, true);
  EXPECT_EQ(s->kresleniPopisZkratky(2), "Alt+←");
  EXPECT_EQ(s->zkratky[2].zmenena, 1);
  // A key code with no label of its own is shown as a dash.
  s->kresleniNastavZkratku(2, true, false, false, 0xBA, 0, false);
  EXPECT_EQ(s->kresleniPopisZkratky(2), "Ctrl+—");
  s->kresleniNastavZkratku(5, true, true, true, 'A', 0, true);  // ignored
  EXPECT_EQ(s->zkratky[4].klavesa, 0x7A);
}

// One notch is 3 * 48 = 144 on the machine list. Five more would reach 864 but stop at the maximum
// of 500, where a further notch reports no change; nine back would pass the top and stop at 0.
TEST_F(Vstupy, KoleckoPosouvaSeznamPodMysi) {
  s->kresleniNastavObrazovku(4);
  s->sekce = 1;
  s->maxPosunStroju = 500;
  EXPECT_TRUE(s->kresleniKolecko(-1));
  EXPECT_EQ(s->posunStroju, 144);
  EXPECT_TRUE(s->kresleniKolecko(-5));
  EXPECT_EQ(s->posunStroju, 500);
  EXPECT_FALSE(s->kresleniKolecko(-1));
  EXPECT_TRUE(s->kresleniKolecko(9));
  EXPECT_EQ(s->posunStroju, 0);

  ZalozkaProOkno relace;  // a session tab covers the list
  s->kresleniZalozky(std::span(&relace, 1), 0);
  EXPECT_FALSE(s->kresleniKolecko(-1));
  EXPECT_EQ(s->posunStroju, 0);

  ZalozkaProOkno z{.soubory = true};
  s->kresleniZalozky(std::span(&z, 1), 0);
  s->panely[0].seznam = {0, 100, 400, 600};
  s->panely[1].seznam = {420, 100, 820, 600};
  s->panely[0].maxPosun = s->panely[1].maxPosun = 1000;
  // The first pane ends at 400 and the second starts at 420, so neither contains 410.
  s->mysX = 410;  // between the panes
  s->mysY = 200;
  EXPECT_FALSE(s->kresleniKolecko(-1));
  s->mysX = 500;
  EXPECT_TRUE(s->kresleniKolecko(-1));
  // Three file rows for one notch, and only in the pane under the mouse.
  EXPECT_EQ(s->panely[1].posun, 108);
  EXPECT_EQ(s->panely[0].posun, 0);

  s->kresleniNastavObrazovku(8);
  EXPECT_FALSE(s->kresleniKolecko(-1));  // no maximum yet
  s->mezPosunuPristupu = 70;
  // Other screens move by 50 a notch, within the maximum of 70.
  EXPECT_TRUE(s->kresleniKolecko(-1));
  EXPECT_EQ(s->posunPristupu, 50);
  s->kresleniNastavObrazovku(0);
  EXPECT_FALSE(s->kresleniKolecko(-1));
}

// Four tabs A to D with B active. Pixels are 10 + 2 * design units, and tab `i` starts at 100 + 50
// * i. These values are set by hand because no painter runs here.
struct TahZalozek : Vstupy {
  void SetUp() override {
    Vstupy::SetUp();
    std::vector<ZalozkaProOkno> z(4);
    const char* jmena[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) z[i].nazev = jmena[i];
    s->kresleniZalozky(z, 1);
    s->meritko = 2;
    s->posunX = 10;
    s->pasyZalozek[0] = {.zacatek = 100, .krok = 50, .pocet = 4};
  }
  std::string poradi() {
    std::string t;
    for (int i = 0; i < s->pocetZalozek; ++i) t += s->zalozky[i].nazev.pohled();
    return t;
  }
  // Drags tab `od` by dx design units in the main window.
  bool tahni(int od, float dx, int& a, int& b) {
    // Grabs the tab 20 units from its left edge, converted to pixels; the move below doubles `dx`
    // for the same reason.
    const float x = 10 + 2 * (100 + 50 * static_cast<float>(od) + 20);
    if (!s->kresleniZacniTahZalozky(x, 5, false, 1, 153 + od)) return false;
    s->kresleniTahZalozky(x + 2 * dx, false, 1);
    return s->kresleniPustZalozku(a, b);
  }
};

TEST_F(TahZalozek, PresunAAktivniZalozka) {
  int a = -1, b = -1;
  // 110 / 50 = 2.2 steps, rounded to 2.
  ASSERT_TRUE(tahni(0, 110, a, b));  // two steps and a bit to the right
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(poradi(), "BCAD");
  EXPECT_EQ(s->aktivniZalozka, 0);  // B was active and shifted left
  // From place 3 by -2.8 steps is 0.2, rounded to 0. Tab D passes the active B, whose index
  // therefore grows by one.
  ASSERT_TRUE(tahni(3, -140, a, b));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(poradi(), "DBCA");
  EXPECT_EQ(s->aktivniZalozka, 1);
  // The target would be place 11 and is limited to 3, the last tab; the active index goes along
  // with the dragged tab.
  ASSERT_TRUE(tahni(1, 500, a, b));  // the active tab itself, past the end
  EXPECT_EQ(b, 3);
  EXPECT_EQ(poradi(), "DCAB");
  EXPECT_EQ(s->aktivniZalozka, 3);
  EXPECT_FALSE(s->tahZalozky.ceka);
}

TEST_F(TahZalozek, KratkyTahJeKlikAJednaZalozkaSeNetahne) {
  int a = -1, b = -1;
  // 5 units are under the threshold of 6, so the release reports no move and the order stays, but
  // the drag is still cleared.
  EXPECT_FALSE(tahni(1, 5, a, b));
  EXPECT_EQ(poradi(), "ABCD");
  EXPECT_FALSE(s->tahZalozky.ceka);
  // Tab ids start at 153, so 152 is no tab, and 157 would be index 4 of a strip that has only 0 to
  // 3.
  EXPECT_FALSE(s->kresleniZacniTahZalozky(300, 5, false, 1, 152));  // not a tab
  EXPECT_FALSE(s->kresleniZacniTahZalozky(300, 5, false, 1, 157));  // tab 4 not drawn
  s->pasyZalozek[0].pocet = 1;
  EXPECT_FALSE(tahni(0, 100, a, b));
  // A move in the other window does not move this drag.
  s->pasyZalozek[0].pocet = 4;
  ASSERT_TRUE(s->kresleniZacniTahZalozky(250, 5, false, 1, 154));
  EXPECT_FALSE(s->kresleniTahZalozky(900, true, 1));
  // The move was meant for the detached window and was not recorded, so the release counts as a
  // click.
  EXPECT_FALSE(s->kresleniPustZalozku(a, b));
}

}  // namespace
}  // namespace okno
