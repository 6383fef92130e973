#include "okno/zasahy/zasahy.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "okno/stav/stav_test.hpp"

namespace okno {
namespace {

struct Tabulka : SeStavem {
  std::unique_ptr<Zasahy> z = std::make_unique<Zasahy>(*s);
  void SetUp() override {
    SeStavem::SetUp();
    s->meritko = 1;
    z->zacniKresleni();
  }
  void kresli(int id, float l, float t, float r, float b) { z->zaregistruj(id, {l, t, r, b}); }
  int pod(int x, int y) const { return z->kresleniCoJePod(x, y); }
};

TEST_F(Tabulka, SpolecnaHranaPatriNizsimuIdANulovaSirkaNic) {
  kresli(300, 0, 0, 10, 10);
  kresli(200, 10, 0, 20, 10);
  kresli(100, 5, 5, 5, 50);  // zero width
  EXPECT_EQ(pod(10, 5), 200);
  EXPECT_EQ(pod(20, 10), 200);  // far corner included
  EXPECT_EQ(pod(5, 20), 0);
  EXPECT_EQ(pod(21, 5), 0);
}

TEST_F(Tabulka, BublinyDoTricetiDvouZaSnimek) {
  EXPECT_FALSE(z->pridejBublinu({0, 0, 10, 10}, ""));
  EXPECT_TRUE(z->pridejBublinu({1, 2, 3, 4}, std::string(200, 'b')));
  EXPECT_EQ(z->bubliny[0].text, std::string(191, 'b'));
  EXPECT_EQ(z->bubliny[0].obdelnik.dole, 4);
  for (int i = 1; i < 32; ++i) EXPECT_TRUE(z->pridejBublinu({}, "t" + std::to_string(i)));
  EXPECT_FALSE(z->pridejBublinu({}, "navíc"));
  EXPECT_EQ(z->bublin, 32);
  EXPECT_EQ(z->bubliny[31].text, "t31");
  s->kreslimVytrzene = true;  // the detached window's paint keeps the main window's list
  z->zacniKresleni();
  EXPECT_EQ(z->bublin, 32);
  s->kreslimVytrzene = false;
  z->zacniKresleni();
  EXPECT_EQ(z->bublin, 0);
  EXPECT_TRUE(z->pridejBublinu({}, "znovu"));
}

TEST_F(Tabulka, MeritkoAPosunPrevadejiPixely) {
  s->meritko = 2, s->posunX = 10, s->posunY = 20;
  kresli(7, 5, 5, 10, 10);  // pixels 20..30, 30..40
  EXPECT_EQ(pod(20, 30), 7);
  EXPECT_EQ(pod(19, 30), 0);
  EXPECT_EQ(pod(30, 40), 7);
  const auto o = z->kresleniObdelnikPrvku(7);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->vlevo, 20);
  EXPECT_EQ(o->dole, 40);
  s->posunX = -10.9f;
  kresli(8, 0.3f, 0, 1, 1);  // 0.6 − 10.9 = −10.3 → −10, toward zero
  EXPECT_EQ(z->kresleniObdelnikPrvku(8)->vlevo, -10);
  EXPECT_FALSE(z->kresleniObdelnikPrvku(9));  // empty slot
  EXPECT_FALSE(z->kresleniObdelnikPrvku(0));
  EXPECT_FALSE(z->kresleniObdelnikPrvku(idy::PocetSlotu));
  s->meritko = 0;  // before the first layout
  EXPECT_EQ(pod(20, 30), 0);
  EXPECT_FALSE(z->kresleniObdelnikPrvku(7));
}

TEST_F(Tabulka, OtevrenaNabidkaChytaKazdyKlik) {
  kresli(50, 0, 0, 100, 100);
  s->kotvaNabidky = 142;
  EXPECT_EQ(pod(10, 10), 50);  // open, but no rows: the menu takes nothing
  s->pocetPolozekNabidky = 2;
  z->radkyNabidky[0] = {3042, {0, 0, 40, 10}};
  z->radkyNabidky[1] = {3043, {0, 10, 40, 20}};
  EXPECT_EQ(pod(5, 10), 3042);  // the first row in order wins the shared edge
  EXPECT_EQ(pod(5, 15), 3043);
  EXPECT_EQ(pod(60, 60), idy::MimoNabidku);  // over element 50 behind the menu
  EXPECT_EQ(pod(500, 500), idy::MimoNabidku);
}

TEST_F(Tabulka, MeziVysledkyHledaniNicAMimoPanelDal) {
  kresli(5118, 0, 0, 200, 200);
  s->pocetVysledku = 2;
  z->panelVysledku = {0, 0, 100, 60};
  z->vysledky[0] = {0, 0, 100, 20};
  z->vysledky[1] = {0, 30, 100, 50};
  EXPECT_EQ(pod(5, 40), idy::VysledekHledani(1));
  EXPECT_EQ(pod(5, 25), 0);  // between results, not the row below
  EXPECT_EQ(pod(150, 25), 5118);
}

TEST_F(Tabulka, OtazkaSouboruZavreKlikemMimo) {
  kresli(idy::RadekSouboru(0), 0, 0, 300, 300);
  kresli(5115, 100, 100, 120, 110);
  kresli(5112, 100, 100, 140, 110);
  s->soubory.otazka.otevrena = true;
  s->soubory.otazka.dialog = {50, 50, 250, 200};
  EXPECT_EQ(pod(10, 10), idy::RadekSouboru(0));  // no files tab, not the application's question
  s->soubory.otazka.odAplikace = true;
  EXPECT_EQ(pod(10, 10), idy::RadekSouboru(0));  // the last frame did not show it
  z->otazkaVidet = true;
  EXPECT_EQ(pod(110, 105), 5112);  // tried in order, 5112 before 5115
  EXPECT_EQ(pod(60, 60), 0);
  EXPECT_EQ(pod(10, 10), 5113);
}

TEST_F(Tabulka, NabidkaSouboruJenNaZalozceSouboru) {
  kresli(5116, 0, 0, 50, 20);
  kresli(5117, 0, 10, 50, 30);
  kresli(idy::RadekSouboru(3), 0, 0, 300, 300);
  s->soubory.nabidka = true;
  EXPECT_EQ(pod(5, 40), idy::RadekSouboru(3));
  s->zalozky[0].soubory = true;
  s->pocetZalozek = 1, s->aktivniZalozka = 0, s->obrazovka = obrazovka::Technik;
  EXPECT_EQ(pod(5, 15), 5117);  // 5117 first
  EXPECT_EQ(pod(5, 5), 5116);
  EXPECT_EQ(pod(5, 40), idy::MimoNabidku);
  s->soubory.nabidkaObd = {0, 0, 60, 50};  // the menu's padding below its rows
  EXPECT_EQ(pod(5, 40), 0);
}

TEST_F(Tabulka, KartaStrojeBereJenSvePrvky) {
  s->vybranyStroj = 1;
  z->pozadiKarty = {0, 0, 400, 400};
  z->karta = {100, 100, 300, 300};
  kresli(idy::KartaStroje(0), 50, 50, 350, 150);  // behind, sticks out of the card
  kresli(idy::ZavritKartu, 280, 100, 300, 120);
  EXPECT_EQ(pod(290, 110), idy::ZavritKartu);
  EXPECT_EQ(pod(150, 120), idy::PozadiKarty);
  EXPECT_EQ(pod(60, 60), idy::PozadiKarty);
  kresli(idy::KartaStroje(1), 500, 0, 600, 100);
  EXPECT_EQ(pod(550, 50), idy::KartaStroje(1));  // outside the backdrop: as usual
}

TEST_F(Tabulka, PriVypadkuJenHlavickaZalozkyAZnovu) {
  kresli(idy::Minimalizovat, 0, 0, 10, 10);
  kresli(idy::Sekce(1), 20, 0, 40, 10);
  kresli(idy::OtevritStroj(0), 50, 0, 80, 10);
  kresli(idy::ZkusitZnovu, 50, 0, 80, 10);  // under the machine's button
  s->obrazovka = obrazovka::Technik;
  s->bezSite = true;
  EXPECT_EQ(pod(5, 5), idy::Minimalizovat);
  EXPECT_EQ(pod(30, 5), 0);
  EXPECT_EQ(pod(60, 5), idy::ZkusitZnovu);  // the lower candidate skipped, the search goes on
  s->aktivniZalozka = 0;                    // a session tab is active
  EXPECT_EQ(pod(30, 5), idy::Sekce(1));
  s->aktivniZalozka = -1;
  s->obrazovka = obrazovka::Zadost;  // the request is answered whatever the portal does
  EXPECT_EQ(pod(30, 5), idy::Sekce(1));
}

// Where two elements meet, the console answers the lower id (its painters give what lies on top
// the lower one); the customer's canvas answers the one drawn last, which lies on top.
TEST_F(Tabulka, NaPlatneZakaznikaOdpoviCoJeNavrchu) {
  kresli(idy::KopirovatCislo, 26, 300, 376, 348);
  kresli(idy::TrvalyPristup, 26, 341, 434, 414);  // drawn after it, over its foot
  EXPECT_EQ(pod(200, 345), idy::TrvalyPristup);
  EXPECT_EQ(pod(200, 320), idy::KopirovatCislo);
  EXPECT_EQ(pod(200, 400), idy::TrvalyPristup);
  s->obrazovka = obrazovka::Technik;
  EXPECT_EQ(pod(200, 345), idy::KopirovatCislo);
  // A new frame starts the order anew.
  s->obrazovka = obrazovka::Domov;
  z->zacniKresleni();
  kresli(idy::TrvalyPristup, 26, 341, 434, 414);
  kresli(idy::KopirovatCislo, 26, 300, 376, 348);
  EXPECT_EQ(pod(200, 345), idy::KopirovatCislo);
}

TEST_F(Tabulka, KlipOrezavaRadkyVeSvislici) {
  z->nastavKlip({0, 100, 50, 200});
  kresli(idy::NecinnyRadek(0), -10, 90, 500, 110);  // half out
  kresli(idy::NecinnyRadek(1), 0, 40, 50, 100);     // wholly out, touching the edge
  z->zrusKlip();
  kresli(idy::NecinnyRadek(2), 0, 300, 50, 310);
  EXPECT_EQ(pod(5, 95), 0);
  EXPECT_EQ(pod(5, 105), idy::NecinnyRadek(0));
  EXPECT_EQ(pod(400, 105), idy::NecinnyRadek(0));  // left and right as drawn
  // Cut away by the band, still a stop: the list scrolls it into view, 8 units clear of the edge.
  EXPECT_EQ(z->kresleniDalsiFokus(idy::NecinnyRadek(0), false), idy::NecinnyRadek(1));
  EXPECT_EQ(z->kresleniOdhal(idy::NecinnyRadek(1)), -68);
  EXPECT_EQ(z->kresleniOdhal(idy::NecinnyRadek(2)), 0);  // outside the list
  EXPECT_EQ(pod(5, 305), idy::NecinnyRadek(2));
}

TEST_F(Tabulka, KazdeOknoMaSvouTabulku) {
  kresli(10, 0, 0, 10, 10);
  z->kresleniNastavFokus(10);
  s->kreslimVytrzene = true;
  z->zacniKresleni();
  kresli(20, 0, 0, 10, 10);
  s->kreslimVytrzene = false;
  EXPECT_EQ(pod(5, 5), 10);
  EXPECT_EQ(z->kresleniCoJePodVytrzenym(10, 10, 2), 20);
  EXPECT_EQ(z->kresleniCoJePodVytrzenym(11, 5, 0), 0);  // scale 0 counts as 1
  EXPECT_EQ(z->kresleniCoJePodVytrzenym(10, 5, -3), 20);
  z->zacniKresleni();
  EXPECT_EQ(pod(5, 5), 0);
  EXPECT_EQ(z->kresleniFokus(), 10);  // the header outlives the frame
  EXPECT_EQ(z->kresleniCoJePodVytrzenym(10, 10, 2), 20);
}

TEST_F(Tabulka, NajetiAStisk) {
  kresli(40, 0, 0, 10, 10);
  kresli(41, 20, 0, 30, 10);
  struct {
    int x, y;
    bool dole, nahoru;
    bool prekreslit;
    int najeto, stisknuto;
  } kroky[] = {
      {5, 5, false, false, true, 40, 0},
      {6, 5, false, false, false, 40, 0},  // moved, same element, no tooltips
      {6, 5, true, false, true, 40, 40},
      {25, 5, false, false, true, 41, 40},  // pressed stays while dragging over another
      {25, 5, false, true, true, 41, 0},    // release
      {5, 5, true, false, true, 40, 40},
      {-1, -1, false, true, true, 0, 0},  // leave
      {-1, -1, false, true, false, 0, 0},
  };
  for (auto& k : kroky) {
    EXPECT_EQ(z->kresleniNastavNad(k.x, k.y, k.dole, k.nahoru), k.prekreslit) << k.x << "," << k.dole;
    EXPECT_EQ(z->najeto(), k.najeto);
    EXPECT_EQ(z->hlavni().stisknuto, k.stisknuto);
  }
  z->bublin = 1;  // a tooltip follows the mouse
  EXPECT_TRUE(z->kresleniNastavNad(7, 5, false, false));
  EXPECT_FLOAT_EQ(s->mysX, 7);
  EXPECT_FALSE(z->kresleniNastavNad(7, 5, false, false));
  EXPECT_TRUE(z->kresleniNastavNadVytrzenym(3));
  EXPECT_FALSE(z->kresleniNastavNadVytrzenym(3));
}

// Only what is on the canvas and not under the outage notice takes the focus.
TEST_F(Tabulka, TabulatorJenNaViditelne) {
  s->sirkaObsahu = 460, s->vyskaObsahu = 508;
  kresli(idy::NovyKod, 20, 100, 100, 130);
  kresli(idy::KopirovatCislo, 20, 520, 100, 550);  // below the canvas
  kresli(idy::ZkusitZnovu, 20, 200, 100, 230);
  EXPECT_EQ(z->kresleniDalsiFokus(idy::NovyKod, false), idy::ZkusitZnovu);
  EXPECT_FALSE(z->kresleniMuzeFokus(idy::KopirovatCislo));
  s->bezSite = true;
  EXPECT_EQ(z->kresleniDalsiFokus(0, false), idy::ZkusitZnovu);
  EXPECT_EQ(z->kresleniDalsiFokus(idy::ZkusitZnovu, false), idy::ZkusitZnovu);
  EXPECT_FALSE(z->kresleniMuzeFokus(idy::NovyKod));
}

TEST_F(Tabulka, FokusZKlavesniceAMysi) {
  EXPECT_TRUE(z->kresleniNastavFokus(5));
  EXPECT_FALSE(z->kresleniNastavFokus(5));
  EXPECT_TRUE(z->kresleniNastavFokusMysi(5));  // only the ring goes
  EXPECT_FALSE(z->hlavni().fokusKruh);
  EXPECT_FALSE(z->kresleniNastavFokusMysi(5));
  EXPECT_TRUE(z->kresleniNastavFokus(5));
  EXPECT_TRUE(z->hlavni().fokusKruh);
}

TEST_F(Tabulka, PoradiTabulatoru) {
  EXPECT_EQ(z->kresleniDalsiFokus(0, false), 0);
  kresli(300, 0, 0, 10, 10);
  kresli(5, 50, 0, 60, 0);   // zero height: still a stop
  kresli(120, 0, 0, 0, 10);  // zero width: no stop
  kresli(5741, 0, 50, 9, 60);
  struct {
    int od;
    bool zpet;
    int kam;
  } pripady[] = {
      {0, false, 5},   {0, true, 5741},   {5, false, 300}, {300, false, 5741}, {5741, false, 5},
      {5, true, 5741}, {5741, true, 300}, {120, false, 5}, {120, true, 5741},  {77, false, 5},
  };
  for (auto& p : pripady) EXPECT_EQ(z->kresleniDalsiFokus(p.od, p.zpet), p.kam) << p.od << " " << p.zpet;
}

// The detached window's Tab goes by lines from the top, each from the left, not by id: elements of
// one line may differ in height. Its question and its menu keep the focus among their own stops.
TEST_F(Tabulka, PoradiTabulatoruVytrzenehoPoRadcich) {
  s->kreslimVytrzene = true;
  z->zacniKresleni();
  kresli(idy::Zavrit, 700, 0, 740, 32);
  kresli(idy::Zalozky(0), 0, 0, 200, 40);
  kresli(idy::ZavritZalozku(0), 170, 12, 186, 28);
  kresli(idy::UkoncitPodporu, 600, 50, 680, 80);
  kresli(idy::CelaObrazovka, 10, 45, 60, 85);
  kresli(idy::CipKvality, 300, 52, 380, 78);
  kresli(idy::NecinnyRadek(0), 0, 90, 740, 120);  // points, presses nothing
  s->kreslimVytrzene = false;
  const std::vector<int> radky{idy::Zalozky(0),    idy::ZavritZalozku(0), idy::Zavrit,
                               idy::CelaObrazovka, idy::CipKvality,       idy::UkoncitPodporu};
  std::vector<int> vpred, vzad;
  for (int id = 0; vpred.size() < radky.size();) vpred.push_back(id = z->kresleniDalsiFokusVytrzenym(id, false, false));
  for (int id = 0; vzad.size() < radky.size();)
    vzad.insert(vzad.begin(), id = z->kresleniDalsiFokusVytrzenym(id, true, false));
  EXPECT_EQ(vpred, radky);
  EXPECT_EQ(vzad, radky);
  EXPECT_EQ(z->kresleniDalsiFokusVytrzenym(idy::UkoncitPodporu, false, false), idy::Zalozky(0));
  EXPECT_EQ(z->kresleniDalsiFokus(0, false), 0) << "the main window's table is its own";

  // The question over the window: its buttons, "Zrušit" left of "Přepsat".
  s->kreslimVytrzene = true;
  kresli(idy::OtazkaSouboru(0), 500, 300, 580, 336);
  kresli(idy::OtazkaSouboru(1), 400, 300, 480, 336);
  s->kreslimVytrzene = false;
  s->soubory.otazka.otevrena = s->soubory.otazka.odAplikace = true;
  EXPECT_EQ(z->kresleniDalsiFokusVytrzenym(idy::Zavrit, false, false), idy::OtazkaSouboru(1));
  EXPECT_EQ(z->kresleniDalsiFokusVytrzenym(idy::OtazkaSouboru(1), false, false), idy::OtazkaSouboru(0));
  EXPECT_FALSE(z->kresleniMuzeFokusVytrzenym(idy::Zavrit, false));
  s->soubory.otazka.otevrena = false;

  // Its popup menu: the rows to choose, in their order.
  s->pocetPolozekNabidky = 3;
  s->polozkyNabidky[0].id = idy::KvalitaRelace(2);
  s->polozkyNabidky[1].id = idy::KvalitaRelace(0);
  s->polozkyNabidky[1].zakazano = true;
  s->polozkyNabidky[2].id = idy::KvalitaRelace(1);
  EXPECT_EQ(z->kresleniDalsiFokusVytrzenym(idy::CipKvality, false, true), idy::KvalitaRelace(2));
  EXPECT_EQ(z->kresleniDalsiFokusVytrzenym(idy::KvalitaRelace(2), false, true), idy::KvalitaRelace(1));
  EXPECT_EQ(z->kresleniDalsiFokusVytrzenym(idy::KvalitaRelace(2), true, true), idy::KvalitaRelace(1));
}

TEST(Kurzor, DruhPodleId) {
  struct {
    int id, druh;
  } pripady[] = {
      {0, 0},    {2937, 0}, {2952, 0}, {5110, 0}, {5111, 0}, {3101, 0}, {5100, 0}, {5101, 0}, {5102, 0}, {5718, 0},
      {5741, 0}, {2939, 2}, {2950, 2}, {3100, 1}, {5103, 1}, {5717, 1}, {1, 1},    {2938, 1}, {2951, 1}, {5112, 1},
  };
  for (auto& p : pripady) EXPECT_EQ(Zasahy::kresleniDruhKurzoru(p.id), p.druh) << p.id;
}

}  // namespace
}  // namespace okno
