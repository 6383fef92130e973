#include "okno/zasahy/vstup.hpp"

#include <string>
#include <vector>

#include "okno/zasahy/klik_test.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {
namespace {

using V = std::vector<std::string>;

// The member v binds to the objects behind s and z while the fixture is being constructed, before
// SetUp runs. Those pointers must be valid once the base is constructed, and replacing the objects
// later would leave v with the old ones.
struct SeVstupem : SDispecerem {
  VstupOkna v{*s, *z, k, d};

  void SetUp() override {
    SDispecerem::SetUp();
    // Empties the hit slots and the registration order, so a point hits nothing until the test
    // registers an element there.
    z->zacniKresleni();
  }
  // The rectangle is in design units while bod gives pixels; the two agree as long as the scale is
  // 1 and the canvas has no offset.
  void prvek(int id, float l, float t, float r, float b) { z->zaregistruj(id, {l, t, r, b}); }
  static UdalostMysi bod(int x, int y, bool vlozena = false) { return {.x = x, .y = y, .vlozena = vlozena}; }
  void klik(int x, int y, bool vlozena = false) {
    v.stisk(bod(x, y, vlozena));
    v.uvolneni(bod(x, y, vlozena));
  }
  // The key code and the typed character travel separately, as in the real event. With znak left
  // at 0 only the key table runs, so a test that edits text must pass the character too.
  bool stiskni(std::int32_t klavesa, Modifikatory mod = {}, bool vlozena = false, char32_t znak = 0) {
    return v.klavesa({.klavesa = klavesa, .znak = znak, .vlozena = vlozena, .mod = mod});
  }
};

TEST_F(SeVstupem, AkciDavaPrvekPodUvolnenim) {
  prvek(idy::NovyKod, 0, 0, 10, 10);
  prvek(idy::Pozvat, 20, 0, 30, 10);
  h.smiPozvat = true;
  v.stisk(bod(5, 5));
  EXPECT_EQ(z->hlavni().stisknuto, idy::NovyKod);
  // Moving with the button held changes the hover but not the pressed element, which is cleared by
  // the release at the new point.
  v.pohyb(bod(25, 5), true);
  v.uvolneni(bod(25, 5));
  EXPECT_EQ(z->hlavni().stisknuto, 0);
  EXPECT_EQ(aplikace.vezmi(1), V{"pozvat"});

  s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
  v.stisk(bod(5, 5));
  v.uvolneni(bod(50, 50));  // on nothing: the menu closes, no action
  EXPECT_EQ(s->kotvaNabidky, 0);
  EXPECT_EQ(aplikace.vezmi(0), V{});
}

// An xdotool click or key arrives from an XTEST device: on a consent screen it answers nothing,
// the same click by the local user answers.
TEST_F(SeVstupem, VlozenyVstupNaSouhlasuNicNezmeni) {
  struct {
    int obrazovka, id;
    std::string krok;  // what the local click does
  } pripady[] = {
      {obrazovka::DotazNahravani, idy::SouhlasNahravani(0), "nahravani 1"},
      {obrazovka::OtazkaPozvani, idy::PozvaniAno, "pozvani 1"},
  };
  for (auto& p : pripady) {
    s->kresleniNastavObrazovku(p.obrazovka);
    // Both cases use the same rectangle, so the previous screen's element has to be cleared first.
    z->zacniKresleni();
    prvek(p.id, 0, 0, 10, 10);
    k.kroky.clear();
    klik(5, 5, true);
    // An injected key is turned away before the key table, so it counts as unused; the local
    // Escape further down is consumed.
    EXPECT_FALSE(stiskni(vk::Escape, {}, true));
    EXPECT_TRUE(k.kroky.empty()) << p.obrazovka;
    EXPECT_EQ(z->hlavni().stisknuto, 0);
    klik(5, 5);
    EXPECT_TRUE(k.bylo(p.krok)) << p.obrazovka;
  }
  k.kroky.clear();
  s->kresleniNastavObrazovku(obrazovka::DotazNahravani);
  EXPECT_TRUE(stiskni(vk::Escape));
  EXPECT_EQ(k.kroky, V{"nahravani 0"});

  s->kresleniNastavObrazovku(obrazovka::Zadost);
  stiskni(vk::Escape, {}, true);
  EXPECT_EQ(aplikace.vezmi(0), V{});
  stiskni(vk::Escape);  // Escape refuses the request
  EXPECT_EQ(aplikace.vezmi(1), V{"rozhodl 0 0 0"});
}

TEST_F(SeVstupem, TabProchaziPrvkyEnterAMezernikJeAktivuji) {
  s->kresleniNastavObrazovku(obrazovka::Zadost);
  prvek(idy::ZadostNe, 0, 40, 10, 50);
  prvek(idy::ZadostAno, 0, 0, 10, 10);
  prvek(idy::ZapamatovatZadost, 0, 60, 10, 70);
  // The refusal was registered first, yet the first Tab reaches the consent: stops follow the ids,
  // not the order of registration.
  stiskni(vk::Tab);
  EXPECT_EQ(z->kresleniFokus(), idy::ZadostAno);
  EXPECT_TRUE(z->hlavni().fokusKruh);
  stiskni(vk::Tab);
  stiskni(vk::Tab);
  EXPECT_EQ(z->kresleniFokus(), idy::ZapamatovatZadost);
  stiskni(vk::Mezernik);
  EXPECT_TRUE(s->kresleniJeNavratPoVypadku());
  stiskni(vk::Tab, {.shift = true});
  EXPECT_EQ(z->kresleniFokus(), idy::ZadostNe);
  stiskni(vk::Tab, {.shift = true});
  stiskni(vk::Enter);
  EXPECT_EQ(aplikace.vezmi(1), V{"rozhodl 1 1 0"});
  EXPECT_FALSE(stiskni('Q'));  // nothing for other keys

  // Tab onto an edit field gives it the keyboard.
  s->kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
  z->zacniKresleni();
  prvek(idy::PoleEmailu, 0, 0, 10, 10);
  prvek(idy::PrihlasitEmailem, 0, 20, 10, 30);
  // The previously focused element is not drawn here, so Tab starts at the lowest registered id,
  // which is the button and not the field above it.
  stiskni(vk::Tab);
  EXPECT_EQ(z->kresleniFokus(), idy::PrihlasitEmailem);
  stiskni(vk::Tab);
  EXPECT_EQ(k.fokusovane(), NativniPole::Email);
  // Wraps from the last stop to the button, which is no edit field, so the keyboard goes back to
  // the window.
  stiskni(vk::Tab);
  EXPECT_EQ(k.fokusovane(), NativniPole::Okno);
}

TEST_F(SeVstupem, KoleckoPodZarazNicNeposune) {
  s->kresleniNastavObrazovku(obrazovka::Pristup);
  s->mezPosunuPristupu = 500, s->posunPristupu = 100;
  v.kolecko(bod(5, 5), 60);
  v.kolecko(bod(5, 5), -119);
  EXPECT_EQ(s->posunPristupu, 100);
  EXPECT_TRUE(k.kroky.empty());
  v.kolecko(bod(5, 5), 120);
  EXPECT_EQ(s->posunPristupu, 50);
  // Integer division drops the remainder: -250 / 120 is -2, and at 50 units a notch the offset
  // goes from 50 to 150.
  v.kolecko(bod(5, 5), -250);  // two whole notches
  EXPECT_EQ(s->posunPristupu, 150);
}

// Under the application's question the wheel scrolls nothing it covers.
TEST_F(SeVstupem, KoleckoPodOtazkouNicNeposune) {
  s->kresleniNastavObrazovku(obrazovka::Pristup);
  s->mezPosunuPristupu = 500, s->posunPristupu = 100;
  s->soubory.otazka.otevrena = s->soubory.otazka.odAplikace = true;
  z->otazkaVidet = true;
  v.kolecko(bod(5, 5), -120);
  EXPECT_EQ(s->posunPristupu, 100);
  z->otazkaVidet = false;  // drawn nowhere: the wheel is the list's again
  v.kolecko(bod(5, 5), -120);
  EXPECT_EQ(s->posunPristupu, 150);
}

TEST_F(SeVstupem, ZachytZkratkyPrezijeModifikatoryAEscapeNehlasi) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  s->kresleniZachytavejZkratku(2);
  // A modifier alone is swallowed and leaves the capture waiting for the key it will accompany.
  EXPECT_TRUE(stiskni(vk::Shift, {.shift = true}));
  EXPECT_EQ(s->kresleniZachytavanaZkratka(), 2);
  stiskni('K', {.ctrl = true, .alt = true});
  EXPECT_EQ(s->kresleniZachytavanaZkratka(), -1);
  // Slot 2, key 75 ('K'), then ctrl, shift and alt as 1 0 1.
  EXPECT_EQ(aplikace.vezmi(1), V{"zkratka 2 75 1 0 1"});
  s->kresleniZachytavejZkratku(1);
  stiskni(vk::Escape);
  EXPECT_EQ(s->kresleniZachytavanaZkratka(), -1);
  EXPECT_EQ(aplikace.vezmi(0), V{});
}

TEST_F(SeVstupem, ZkratkyZalozek) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  const ZalozkaProOkno zalozky[3] = {{}, {.soubory = true}, {}};
  s->kresleniZalozky(zalozky, -1);
  // The digit minus 2 is the tab's index, so 9 asks for index 7 and fails the check against a
  // count of 3. Below, 3 gives index 1, while 1 stands for home, index -1.
  stiskni('9', {.ctrl = true});  // three tabs: no ninth
  EXPECT_EQ(s->kresleniAktivniZalozka(), -1);
  EXPECT_EQ(aplikace.vezmi(0), V{});
  stiskni('3', {.ctrl = true});
  EXPECT_EQ(s->kresleniAktivniZalozka(), 1);
  stiskni('W', {.ctrl = true});
  EXPECT_EQ(aplikace.vezmi(2), (V{"zalozka 1", "zavritZalozku 1"}));
  stiskni('1', {.ctrl = true});
  EXPECT_EQ(s->kresleniAktivniZalozka(), -1);
  // Home was brought to the front first because the shortcut does nothing while a tab hides the
  // search field.
  stiskni('K', {.ctrl = true});
  EXPECT_TRUE(s->kresleniJeHledaniAktivni());
  EXPECT_EQ(aplikace.vezmi(1), V{"zalozka -1"});
}

TEST_F(SeVstupem, RychleHledaniKlavesami) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  // In section 2 every edit of the search text also asks for the sessions again, hence three
  // messages for two letters and a Backspace.
  s->kresleniSekce(2);
  stroje({10, 11});
  s->kresleniHledaniAktivni(true);
  for (char32_t c : U"ab") stiskni(0, {}, false, c);
  // The key table merely swallows Backspace; the character passed along with it is what removes
  // the "b".
  stiskni(vk::Backspace, {}, false, vk::Backspace);
  EXPECT_EQ(s->kresleniHledaniText(), "a");
  EXPECT_EQ(aplikace.vezmi(3), (V{"relaceZnovu", "relaceZnovu", "relaceZnovu"}));
  stiskni(vk::Mezernik, {}, false, U' ');  // a space is text here
  EXPECT_EQ(s->kresleniHledaniText(), "a ");
  EXPECT_EQ(aplikace.vezmi(1), V{"relaceZnovu"});
  // Escape works in two steps: with text present it clears the text and keeps the search active,
  // and the next one closes it.
  stiskni(vk::Escape);
  EXPECT_EQ(s->kresleniHledaniText(), "");
  EXPECT_TRUE(s->kresleniJeHledaniAktivni());
  stiskni(vk::Escape);
  EXPECT_FALSE(s->kresleniJeHledaniAktivni());

  s->kresleniHledaniAktivni(true);
  // The result holds a position in the machine list, not an id: position 1 of {10, 11} is machine
  // 11.
  s->pocetVysledku = 1, s->vysledkyHledani[0] = 1;
  stiskni(vk::Enter);
  EXPECT_FALSE(s->kresleniJeHledaniAktivni());
  EXPECT_EQ(s->kresleniVybranyStrojId(), 11);
}

TEST_F(SeVstupem, CtrlVVlozKodNaDomoveKonzole) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  EXPECT_FALSE(stiskni(vk::V, {.ctrl = true}));  // no number field drawn
  prvek(idy::PoleCisla, 0, 0, 100, 20);
  EXPECT_TRUE(stiskni(vk::V, {.ctrl = true}));
  // The field must get the keyboard before the paste, so the order of the two steps is checked as
  // well.
  EXPECT_EQ(k.kroky, (V{"fokus 4", "vlozKod"}));
}

TEST_F(SeVstupem, TitulekAOkrajeKonzole) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  prvek(idy::Zavrit, 1150, 0, 1190, 40);
  // At scale 1 the bands are 8 pixels wide and the caption 41 high. In a 1200 × 800 window the
  // right band therefore starts at x = 1192 and the bottom one at y = 792, and y = 40 is the
  // caption's last row. Maximised, the bands are gone and the corner belongs to the caption.
  struct {
    int x, y;
    bool max;
    Okraj cekam;
  } pripady[] = {
      {0, 0, false, Okraj::VlevoNahore},     {1199, 0, false, Okraj::VpravoNahore}, {0, 799, false, Okraj::VlevoDole},
      {1199, 799, false, Okraj::VpravoDole}, {600, 7, false, Okraj::Nahore},        {600, 792, false, Okraj::Dole},
      {7, 400, false, Okraj::Vlevo},         {1192, 400, false, Okraj::Vpravo},     {8, 400, false, Okraj::Klient},
      {1191, 400, false, Okraj::Klient},     {600, 20, false, Okraj::Titulek},      {600, 40, false, Okraj::Titulek},
      {600, 41, false, Okraj::Klient},       {1170, 20, false, Okraj::Klient},  // the close button
      {0, 0, true, Okraj::Titulek},          {0, 400, true, Okraj::Klient},
  };
  for (auto& p : pripady) EXPECT_EQ(v.okraj(p.x, p.y, 1200, 800, p.max), p.cekam) << p.x << "," << p.y;

  s->meritko = 2;  // bands and caption grow with the scale
  // At scale 2 the band covers x from 0 to 15 and the caption y from 0 to 81.
  EXPECT_EQ(v.okraj(15, 400, 2400, 1600, false), Okraj::Vlevo);
  EXPECT_EQ(v.okraj(16, 400, 2400, 1600, false), Okraj::Klient);
  EXPECT_EQ(v.okraj(600, 81, 2400, 1600, false), Okraj::Titulek);
  EXPECT_EQ(nejmensiKonzole(1.5f).sirka, 1500);
  EXPECT_EQ(nejmensiKonzole(1.5f).vyska, 1050);

  s->kresleniCelaObrazovka(true);  // full screen: no border to drag
  EXPECT_EQ(v.okraj(0, 0, 1200, 800, false), Okraj::Klient);
  s->kresleniCelaObrazovka(false);
  s->kresleniNastavObrazovku(obrazovka::Domov);
  EXPECT_EQ(v.okraj(0, 0, 1200, 800, false), Okraj::Klient);
}

TEST_F(SeVstupem, DvojklikTitulku) {
  auto v1 = [](int x, std::uint32_t cas) { return UdalostMysi{.x = x, .y = 10, .cas = cas}; };
  EXPECT_FALSE(v.dvojklikTitulku(v1(100, 1000)));
  // 400 ms and 1 pixel after the first press, within the limits of 500 ms and 2 pixels. The match
  // also forgets the pair, so the press at 1500 counts as a first one.
  EXPECT_TRUE(v.dvojklikTitulku(v1(101, 1400)));
  EXPECT_FALSE(v.dvojklikTitulku(v1(101, 1500)));  // a third press starts anew
  EXPECT_FALSE(v.dvojklikTitulku(v1(101, 2100)));  // 600 ms apart
  // Only 100 ms after the last press, but 9 pixels away from it.
  EXPECT_FALSE(v.dvojklikTitulku(v1(110, 2200)));  // too far
}

// The files tab: a row dragged onto the other pane becomes a transfer; keys act on the selection.
struct SeSouboryVstup : SeVstupem {
  void SetUp() override {
    SeVstupem::SetUp();
    // Has to follow the base SetUp, whose start of drawing would empty slots registered before it.
    panelySouboru(*s, *z, 0);
  }
};

TEST_F(SeSouboryVstup, TahNaDruhyPanelJePrenos) {
  v.stisk(bod(10, 10));
  v.pohyb(bod(150, 10), true);
  v.pohyb(bod(250, 10), true);
  // The release completes the drag and returns before the click action of the row under the
  // pointer.
  v.uvolneni(bod(250, 10));  // onto the folder row
  EXPECT_EQ(aplikace.vezmi(1), V{"prenos 0 [a.txt] [cil]"});
  EXPECT_FALSE(s->kresleniSouboryJeTah());

  klik(10, 40);  // a press without a move is a click: the row is selected
  v.stisk(bod(10, 40));
  v.pohyb(bod(250, 100), true);
  v.uvolneni(bod(250, 100));  // onto the pane's empty area: its own folder
  EXPECT_EQ(aplikace.vezmi(1), V{"prenos 0 [b.txt] []"});
  EXPECT_TRUE(s->kresleniSouboryVybrane().empty());

  v.stisk(bod(10, 40));
  v.pohyb(bod(10, 150), true);
  v.uvolneni(bod(10, 150));  // within its own pane: nothing moves
  EXPECT_EQ(aplikace.vezmi(0), V{});
}

TEST_F(SeSouboryVstup, KlavesySouboru) {
  klik(10, 10);
  s->kresleniSouboryMazatBezPtani(true);
  EXPECT_TRUE(stiskni(vk::Delete));
  EXPECT_EQ(aplikace.vezmi(1), V{"smazat 0 [a.txt]"});
  stiskni(vk::F2);
  EXPECT_TRUE(k.bylo("prejmenovani"));

  s->kresleniSouboryMazatBezPtani(false);
  klik(10, 40);
  stiskni(vk::Delete);
  ASSERT_TRUE(s->kresleniSouboryOtazkaOtevrena());
  EXPECT_TRUE(stiskni('X'));  // other keys wait for the answer
  // Cancelling keeps the row selected, so the next Delete asks about the same file and Enter then
  // confirms it.
  stiskni(vk::Escape);
  EXPECT_FALSE(s->kresleniSouboryOtazkaOtevrena());
  stiskni(vk::Delete);
  stiskni(vk::Enter);
  EXPECT_EQ(aplikace.vezmi(1), V{"smazat 0 [b.txt]"});
}

}  // namespace
}  // namespace okno
