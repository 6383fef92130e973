// The files tab on the recording canvas: the header's chips by the room left, the transfer strip's
// states, the row menu kept inside the window, the delete confirmation and the drag label.
#include "okno/obrazovky/soubory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "okno/obrazovky/malir_test.hpp"

namespace okno {
namespace {

using platno::Zaznam;

// Opens a session named Recepce and makes its files tab the current one. Tests then change the
// state directly and call kresli to inspect the recorded shapes and registered rectangles.
struct ZalozkaSouboru : MalirTest {
  void SetUp() override {
    MalirTest::SetUp();
    s->kresleniSouboryOtevri("Recepce");
    const ZalozkaProOkno z{.nazev = "Recepce", .soubory = true};
    s->kresleniZalozky(std::span(&z, 1), 0);
  }
  void kresli(float w, float h = 700) {
    // Starts a fresh frame, so checks after a second call see only what that call drew.
    novySnimek();
    kresliHlavickuSouboru(k, w);
    kresliSoubory(k, w, h);
  }
};

// "Zavřít záložku" leaves L = w − 134; the subtitle "Recepce" ends the title part at x 124; the
// show-hidden chip is 153 wide.
TEST_F(ZalozkaSouboru, CipyHlavickyPodleMista) {
  struct Pripad {
    float w;
    bool skryte, akce;
  };
  // At 509 the limit L is 375: the first chip needs 124 + 170, and the second starts at 124 + 153
  // + 8 = 285 and needs 90, which just fits. At 508 it is one unit short. At 427 L is 293, under
  // the 294 for the first chip but enough for the second at 214. At 347 L is 213 and neither fits.
  const Pripad pripady[] = {{509, true, true}, {508, true, false}, {427, false, true}, {347, false, false}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.w);
    kresli(c.w);
    EXPECT_EQ(je(idy::SkryteSoubory), c.skryte);
    EXPECT_EQ(je(idy::CipAkci), c.akce);
    EXPECT_TRUE(je(idy::ZavritSoubory));
  }
  s->kresleniSouboryRychlost("2,1 MB/s");
  s->kresleniSouborySkryte(true);
  s->kresleniOtevriNabidku(idy::CipAkci);
  // Wide enough for both chips, so the open actions menu gets its rows while the header is drawn.
  kresli(1200);
  EXPECT_NE(text("Recepce · 2,1 MB/s"), nullptr);
  EXPECT_NE(text("Zobrazit skryté: ano"), nullptr);
  // Stops the test here on a wrong count, since the next lines index the rows.
  ASSERT_EQ(s->pocetPolozekNabidky, 2);
  EXPECT_EQ(s->polozkyNabidky[0].duvod.pohled(), "Soubory zatím jen v záložce.");
  EXPECT_TRUE(s->polozkyNabidky[1].zakazano);
}

// Runs the strip through its states and checks the texts, which buttons are registered, and the
// geometry of track and fill.
TEST_F(ZalozkaSouboru, PasPrenosu) {
  struct Pripad {
    const char* jmeno;
    int stav;
    bool navazatelny;
    // Thousandths, with −1 for no transfer.
    int promile;
    std::string soubor, detail;
    std::string stitek, radek, detailUkazany;
    int druhe;  // id of the second button, 0 without buttons
    std::string druhyText;
  };
  const Pripad pripady[] = {
      {"nic", 0, false, -1, "", "", "PŘENOSY", "Žádný přenos neběží", "—", 0, ""},
      {"běží", 1, true, 500, "zprava.pdf", "1,2 MB/s", "PŘENÁŠÍ SE", "zprava.pdf", "1,2 MB/s", idy::PozastavitPrenos,
       "Pozastavit"},
      {"běží bez navázání", 1, false, 10, "a.bin", "", "PŘENÁŠÍ SE", "a.bin", "—", idy::PozastavitPrenos, "Zastavit"},
      {"zastaveno bez navázání", 2, false, 400, "a.bin", "", "ZASTAVENO", "a.bin", "—", 0, ""},
      {"zastaveno s navázáním", 2, true, 400, "a.bin", "", "ZASTAVENO", "a.bin", "—", idy::PokracovatPrenos,
       "Pokračovat"},
      {"nepovedlo se", 4, false, 400, "a.bin", "Disk je plný", "NEPOVEDLO SE", "a.bin", "Disk je plný", 0, ""},
      {"hotovo", 5, false, 1000, "a.bin", "", "HOTOVO", "a.bin", "—", 0, ""},
  };
  constexpr float W = 1000, S = 608;  // strip top: 101 + 491 + 16
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniPrenos(c.soubor, c.detail, c.promile);
    s->kresleniStavPrenosu(c.stav, c.navazatelny);
    kresli(W);
    ASSERT_NE(text(c.stitek), nullptr);
    ASSERT_NE(text(c.radek), nullptr);
    ASSERT_NE(text(c.detailUkazany), nullptr);
    // Only the failed state shows its detail in the error colour.
    EXPECT_EQ(text(c.detailUkazany)->barva, rgb(c.stav == 4 ? 0xFF9878 : 0xC3CEDC));
    EXPECT_EQ(je(idy::ZrusitPrenos), c.druhe != 0);
    EXPECT_EQ(je(idy::PozastavitPrenos), c.druhe == idy::PozastavitPrenos);
    EXPECT_EQ(je(idy::PokracovatPrenos), c.druhe == idy::PokracovatPrenos);
    if (c.druhe != 0) {
      EXPECT_NE(text(c.druhyText), nullptr);
      EXPECT_FLOAT_EQ(slot(idy::ZrusitPrenos).vpravo, W - 34);
      // The second button ends 8 to the left of the cancel button.
      EXPECT_FLOAT_EQ(slot(c.druhe).vpravo, slot(idy::ZrusitPrenos).vlevo - 8);
    }
    // The track ends 16 before the buttons (or at w − 34); its fill is the progress share of it.
    const float R = c.druhe != 0 ? slot(c.druhe).vlevo - 16 : W - 34;
    std::vector<const Zaznam::Tah*> pas;
    // Track and fill are recognised by their top edge, 48 below the strip's top. The track is
    // painted first, so it is element 0 and the fill element 1.
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Vypln && t.obd.t == S + 48) pas.push_back(&t);
    ASSERT_FALSE(pas.empty());
    EXPECT_FLOAT_EQ(pas[0]->obd.r, R);
    // The idle case has state 0 but progress −1, so the first condition rules it out.
    const bool vypln = c.promile > 0 && (c.stav <= 2);
    ASSERT_EQ(pas.size(), vypln ? 2u : 1u);
    if (vypln) { EXPECT_FLOAT_EQ(pas[1]->obd.r, 34 + static_cast<float>(c.promile) * (R - 34) / 1000); }
  }
}

TEST_F(ZalozkaSouboru, NabidkaRadkuUvnitrOkna) {
  s->soubory.nabidka = true;
  // The first pass has room and keeps the requested corner. The second asks for a point near the
  // bottom right, where the menu must move to 1000 − 228 = 772 and 700 − 88 = 612.
  for (const bool roh : {false, true}) {
    SCOPED_TRACE(roh);
    s->soubory.nabidkaX = roh ? 990 : 300;
    s->soubory.nabidkaY = roh ? 695 : 200;
    kresli(1000, 700);
    const Obdelnik& prvni = slot(idy::PrejmenovatZNabidky);
    const Obdelnik& druhy = slot(idy::SmazatZNabidky);
    EXPECT_FLOAT_EQ(prvni.vlevo, (roh ? 772 : 300) + 6);
    EXPECT_FLOAT_EQ(prvni.nahore, (roh ? 612 : 200) + 6);
    // The rows touch, so there is no dead strip between them.
    EXPECT_FLOAT_EQ(druhy.nahore, prvni.dole);
    EXPECT_FLOAT_EQ(druhy.dole - druhy.nahore, 34);
  }
  EXPECT_EQ(text("Smazat")->barva, rgb(0xFF9878));
  EXPECT_NE(text("F2"), nullptr);
}

TEST_F(ZalozkaSouboru, PotvrzeniMazaniSedmiSouboru) {
  // Listing lines are tab separated. The leading letter is a for a folder and s for a file.
  std::string v = "a\tSlozka\t\t\n";
  for (int i = 0; i < 7; ++i) v += "s\tsoubor-" + std::to_string(i) + "\t1 kB\t\n";
  s->kresleniSouboryPanel(0, "/home", VypisPanelu::rozeber(v), "");
  for (int i = 0; i < 8; ++i) s->panely[0].vypis.radek(i).vybrano = true;  // the folder does not count
  s->kresleniSouboryOtazkaMazani();
  kresli(1000, 700);
  EXPECT_NE(text("Smazat 7 souborů?"), nullptr);
  EXPECT_NE(text("Z panelu Tento počítač. Tohle nejde vrátit."), nullptr);
  // After the title: the pane line, four names, then the rest counted.
  const std::vector<std::string> texty = p.texty();
  const auto titulek = std::find(texty.begin(), texty.end(), "Smazat 7 souborů?");
  // Guards the offsets below, the largest of which is 10.
  ASSERT_GE(texty.end() - titulek, 11);
  // Offset 0 is the title and 1 the pane line. After that a bullet and a name alternate, which
  // puts the names at 3, 5, 7 and 9 and the summary line at 10.
  EXPECT_EQ(titulek[3], "soubor-0");
  EXPECT_EQ(titulek[9], "soubor-3");
  EXPECT_EQ(titulek[10], "… a 3 další");
  const Obdelnik d = s->soubory.otazka.dialog;
  // Four listed names and the summary line, 322 in total.
  EXPECT_FLOAT_EQ(d.dole - d.nahore, 212 + 4 * 22 + 22);
  EXPECT_FLOAT_EQ(d.vlevo, 270);
  EXPECT_FLOAT_EQ(slot(idy::OtazkaSouboru(0)).vpravo, d.vlevo + 436);
  EXPECT_FLOAT_EQ(slot(idy::OtazkaSouboru(0)).dole, d.dole - 24) << "buttons 24 above the box's bottom";
  EXPECT_FLOAT_EQ(slot(idy::OtazkaSouboru(1)).vpravo, slot(idy::OtazkaSouboru(0)).vlevo - 10);
  // The checkbox line follows five lines of 22, the summary being the fifth.
  EXPECT_FLOAT_EQ(slot(idy::OtazkaSouboru(2)).nahore, d.nahore + 90 + 5 * 22 + 18);
  // The dialog wins the hit test over the panes under it.
  EXPECT_EQ(z.kresleniCoJePod(20, 300), idy::OtazkaSouboru(1)) << "a click outside cancels";

  // One file; a question from the application draws no delete confirmation.
  for (int i = 1; i < 8; ++i) s->panely[0].vypis.radek(i).vybrano = i == 1;
  // The folder in row 0 is still selected, so the singular title also shows that only the file is
  // counted.
  kresli(1000, 700);
  EXPECT_NE(text("Smazat soubor?"), nullptr);
  s->kresleniSouboryOtevriOtazku("Přepsat?", "Soubor už existuje.", "Přepsat", "Zrušit", "", false);
  // The application's question takes the place of the confirmation, so the old title must be gone.
  kresli(1000, 700);
  EXPECT_EQ(text("Smazat soubor?"), nullptr);
}

TEST_F(ZalozkaSouboru, TahTriSouboruNaSlozkuArchiv) {
  std::string v;
  for (int i = 0; i < 5; ++i) v += "s\tsoubor-" + std::to_string(i) + "\t1 kB\t\n";
  s->kresleniSouboryPanel(0, "/home", VypisPanelu::rozeber(v), "");
  s->kresleniSouboryPanel(1, "/srv", VypisPanelu::rozeber("a\tArchiv\t\t\ns\tx\t1\t\n"), "");
  // Rows 1 to 3 are selected and row 2 is grabbed below, so the label has to count the whole
  // selection.
  for (int i = 1; i < 4; ++i) s->panely[0].vypis.radek(i).vybrano = true;
  auto& t = s->soubory;
  // The drag is set up directly in the state, without pointer events.
  t.tahCeka = t.tahPohyb = true;
  t.tahPanel = 0, t.tahRadek = 2;
  t.tahAktualniX = 600, t.tahAktualniY = 240;  // pane 1's first row: 228..264
  kresli(1000, 700);
  const auto* stitek = text("3 soubory → Archiv");
  ASSERT_NE(stitek, nullptr);
  // The label starts 14 to the right of the pointer at 600.
  EXPECT_FLOAT_EQ(stitek->obd.l, 614);
  // The corner radius tells the outlines apart: 6 for a folder row, 12 for a whole pane.
  const auto obrys = std::find_if(p.tahy.begin(), p.tahy.end(), [](const Zaznam::Tah& x) {
    return x.druh == Zaznam::Druh::Obrys && x.barva == rgb(0x1E7BE8) && x.polomer == 6;
  });
  ASSERT_NE(obrys, p.tahy.end()) << "the folder row is outlined";
  EXPECT_FLOAT_EQ(obrys->obd.t, 228);

  // Over the other pane but no folder: the whole pane is outlined; an unselected row gives its name.
  t.tahRadek = 0;
  // Below the two listed rows but still inside the pane.
  t.tahAktualniY = 500;
  kresli(1000, 700);
  EXPECT_NE(text("soubor-0"), nullptr);
  EXPECT_NE(std::find_if(p.tahy.begin(), p.tahy.end(),
                         [](const Zaznam::Tah& x) {
                           return x.druh == Zaznam::Druh::Obrys && x.polomer == 12 && x.barva == rgb(0x1E7BE8);
                         }),
            p.tahy.end());
}

}  // namespace
}  // namespace okno
