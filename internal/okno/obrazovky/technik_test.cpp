// The console frame: what a paint shows for the tab and full-screen state, the sidebar and header
// layout at the width breakpoints, the account card, and the quick-search results with their hit test.
#include "okno/obrazovky/technik.hpp"

#include <gtest/gtest.h>

#include "okno/obrazovky/obsah.hpp"
#include "okno/obrazovky/technik_test.hpp"

namespace okno {
namespace {

using platno::Zarovnani;

// The console home (sections registered) only without a valid active tab; full screen alone never
// brings it back.
TEST_F(SKonzoli, DomovJenBezPlatneZalozky) {
  struct Pripad {
    const char* jmeno;
    int zalozek, aktivni;
    bool soubory, cela;
    bool domov;
  };
  const Pripad pripady[] = {
      {"bez záložek", 0, -1, false, false, true},
      {"index za počtem", 2, 2, false, false, true},
      {"index za počtem, celá obrazovka", 2, 5, false, true, true},
      {"relace", 2, 1, false, false, false},
      {"relace na celé obrazovce", 2, 0, false, true, false},
      {"soubory na celé obrazovce", 1, 0, true, true, false},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    std::vector<ZalozkaProOkno> zal(static_cast<std::size_t>(c.zalozek),
                                    ZalozkaProOkno{.nazev = "PC", .soubory = c.soubory});
    s->kresleniZalozky(zal, c.aktivni);
    s->celaObrazovka = c.cela;
    nakresli();
    EXPECT_EQ(registrovano(idy::Sekce(0)), c.domov);
    EXPECT_EQ(nakresleno("Nastavení"), c.domov);
  }
}

// S is 248 from a width of 1280, else 200; "Ctrl+K" only from 1280; the search field is
// min(420, C − 340) wide but never under 200.
TEST_F(SKonzoli, PostranniPanelAHlavickaPodleSirky) {
  struct Pripad {
    float w;
    float panel, pole;
    bool ctrlK;
  };
  const Pripad pripady[] = {
      {1280, 248, 420, true},   // C = 992
      {1279, 200, 420, false},  // C = 1039
      {900, 200, 320, false},   // C = 660
      {750, 200, 200, false},   // C = 490: 150 raised to 200
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.w);
    nakresli(c.w, 800);
    const float l = c.panel + 20;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(slot(idy::Sekce(i)), (Obdelnik{12, 57 + 50.0f * i, c.panel - 12, 103 + 50.0f * i}));
    EXPECT_EQ(slot(idy::PoleHledani), (Obdelnik{l, 52, l + c.pole, 84}));
    EXPECT_EQ(s->obdelnikHledani, slot(idy::PoleHledani));
    EXPECT_EQ(nakresleno("Ctrl+K"), c.ctrlK);
  }
}

// The header is only on the overview and the settings; a text brings the cross (and no hint),
// focus a caret after the text; running sessions are counted from the rows.
TEST_F(SKonzoli, HlavickaHledaniKrizekKurzorABeziciRelace) {
  for (int sekce : {1, 2}) {
    s->sekce = sekce;
    nakresli();
    EXPECT_FALSE(registrovano(idy::PoleHledani)) << sekce;
  }
  s->sekce = 3;
  nakresli();
  EXPECT_TRUE(nakresleno("Hledat stroj nebo vložit kód…"));
  EXPECT_FALSE(registrovano(idy::VymazatHledani));

  s->hledani.nastav("abc");
  s->hledaniAktivni = true;
  relace({{.stav = "running"}, {.stav = "issued"}, {.stav = "ended"}, {.stav = "Running"}});
  nakresli();
  EXPECT_FALSE(nakresleno("Ctrl+K"));
  EXPECT_FALSE(nakresleno("Hledat stroj nebo vložit kód…"));
  const float l = 268, f = 420;
  EXPECT_EQ(slot(idy::VymazatHledani), (Obdelnik{l + f - 30, 52, l + f - 6, 84}));
  bool kurzor = false;
  for (const auto& t : p.tahy)  // "abc" in slot 1 is 21 wide
    kurzor |= t.druh == platno::Zaznam::Druh::Vypln && t.obd == platno::Obd{l + 14 + 21 + 1, 60, l + 14 + 21 + 2, 76} &&
              t.barva == rgb(0x1E7BE8);
  EXPECT_TRUE(kurzor);
  s->hledani.nastav(std::string(60, 'x'));  // 420 wide: one line, cut by the clip, not wrapped
  nakresli();
  const auto* dlouhy = p.najdiText(std::string(60, 'x'));
  ASSERT_NE(dlouhy, nullptr);
  EXPECT_GE(dlouhy->obd.r - dlouhy->obd.l, 420);
  const auto* bezi = p.najdiText("2 běžící relace");
  ASSERT_NE(bezi, nullptr);
  EXPECT_EQ(bezi->zarovnani, Zarovnani::Vpravo);
  EXPECT_EQ(bezi->obd, (platno::Obd{l, 52, 1260, 84}));
}

// The search hints name the quick-search shortcut as the settings set it: the console header's and
// the machines section's field.
TEST_F(SKonzoli, NapovedaHledaniJeNastavenaZkratka) {
  s->kresleniNastavZkratku(0, true, false, false, 'F', 0, true);
  stroje({{"PC", "pc", "Eva", 1}});  // the machines section's filter bar needs a machine
  for (int sekce : {3, 1}) {
    SCOPED_TRACE(sekce);
    s->sekce = sekce;
    nakresli();
    EXPECT_TRUE(nakresleno("Ctrl+F"));
    EXPECT_FALSE(nakresleno("Ctrl+K"));
  }
}

// Initials take the character after the first space; the organisation line drops its leading
// "· " parts while too wide, then is shortened, and only a changed line gets the whole as tooltip.
// S = 248, so the limit Q is 80: 13 characters of slot 2 on the recording canvas.
TEST_F(SKonzoli, UcetInicialyAOrganizace) {
  struct Pripad {
    const char* uzivatel;
    const char* organizace;
    const char* inicialy;
    const char* ukazana;
  };
  const Pripad pripady[] = {
      {"Petr", "Firma", "P", "Firma"},
      {"Šárka Nová", "Alfa · Beta · Gama", "ŠN", " Beta · Gama"},  // cut after "· ", as the line is joined
      {"Jan ", "Alfa · Beta · Gamagamagamaga", "J", " Gamagamagam…"},
      {"Eva", "Jedna dlouhá firma s.r.o.", "E", "Jedna dlouhá…"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.organizace);
    s->kresleniUcet(c.uzivatel, c.organizace);
    nakresli();
    EXPECT_TRUE(nakresleno(c.inicialy));
    const auto* org = p.najdiText(c.ukazana);
    ASSERT_NE(org, nullptr);
    EXPECT_EQ(org->obd, (platno::Obd{62, 756, 142, 776}));
    const bool zmenena = std::string_view(c.ukazana) != c.organizace;
    int celych = 0;
    for (int i = 0; i < z.bublin; ++i)
      celych += z.bubliny[i].text == c.organizace && z.bubliny[i].obdelnik == Obdelnik{62, 756, 142, 776};
    EXPECT_EQ(celych, zmenena ? 1 : 0);
    EXPECT_EQ(slot(3009), (Obdelnik{150, 741, 224, 771}));
  }
  s->kresleniUcet("", "Firma");
  nakresli();
  EXPECT_FALSE(registrovano(3009)) << "no account card without a user name";
  EXPECT_FALSE(nakresleno("Odhlásit"));
}

// Results: the first 8 matches in row order, by name or else by computer, without case; none on
// the sessions section, with a card open, or after dismissal; a click on a row is its result id.
TEST_F(SKonzoli, RychleHledani) {
  std::vector<Stroj> radky;
  for (int i = 0; i < 12; ++i) radky.push_back({"Účetní " + std::to_string(i), "pc", "Firma", 100 + i});
  radky.insert(radky.begin() + 1, Stroj{"Sklad", "ÚČETNÍ-PC", "", 99});
  radky.insert(radky.begin(), Stroj{"Recepce", "recepce", "", 98});
  stroje(radky);
  s->hledani.nastav("účet");
  s->hledaniAktivni = true;
  nakresli();
  ASSERT_EQ(s->pocetVysledku, 8);
  const int ocekavane[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s->vysledkyHledani[i], ocekavane[i]);
  EXPECT_TRUE(nakresleno("Sklad"));
  // Panel under the 420-wide field at L = 268: P = 420, y0 = 90.
  EXPECT_EQ(z.panelVysledku, (Obdelnik{268, 90, 688, 90 + 12 + 8 * 38}));
  EXPECT_EQ(z.vysledky[2], (Obdelnik{274, 96 + 76, 682, 134 + 76}));
  EXPECT_EQ(z.kresleniCoJePod(300, 96 + 76 + 10), idy::VysledekHledani(2));
  EXPECT_EQ(z.kresleniCoJePod(300, 90 + 2), 0) << "the panel's margin is not what lies under it";

  struct Vypnuto {
    const char* jmeno;
    void (*nastav)(StavKresleni&);
  };
  const Vypnuto vypnuto[] = {
      {"relace", [](StavKresleni& s) { s.sekce = 2; }},
      {"karta", [](StavKresleni& s) { s.vybranyStroj = 1; }},
      {"zavřeno", [](StavKresleni& s) { s.hledaniZavreno = true; }},
      {"bez fokusu", [](StavKresleni& s) { s.hledaniAktivni = false; }},
      {"nic nesedí", [](StavKresleni& s) { s.hledani.nastav("xyz"); }},
  };
  for (const auto& v : vypnuto) {
    SCOPED_TRACE(v.jmeno);
    s->sekce = 0, s->vybranyStroj = 0, s->hledaniZavreno = false, s->hledaniAktivni = true;
    s->hledani.nastav("účet");
    v.nastav(*s);
    nakresli();
    EXPECT_EQ(s->pocetVysledku, 0);
    EXPECT_EQ(z.panelVysledku, Obdelnik{});
  }
}

// In a narrow window the 300-wide panel is moved left to end 12 units before the right edge; under
// a tab the results of the last console paint are gone.
TEST_F(SKonzoli, PanelVysledkuNepresahneOkno) {
  stroje({{"Kancelář", "", "", 1}});
  s->hledani.nastav("kanc");
  s->hledaniAktivni = true;
  nakresli(500, 700);  // L = 220, field 200 wide
  EXPECT_EQ(z.panelVysledku, (Obdelnik{188, 90, 488, 140}));
  EXPECT_EQ(s->pocetVysledku, 1);
  const ZalozkaProOkno zalozka{.nazev = "Kancelář"};
  s->kresleniZalozky({&zalozka, 1}, 0);
  nakresli(500, 700);
  EXPECT_EQ(s->pocetVysledku, 0) << "no results under a tab, for Enter either";
  EXPECT_FALSE(s->kresleniOtevriPrvniVysledek());
}

// Pixels: the chosen section's translucent fill and accent bar, the sidebar under it.
TEST(KonzoleObraz, VybranaSekce) {
  zaklad::FalesneHodiny hodiny;
  StavKresleni s(hodiny);
  s.obrazovka = obrazovka::Technik;
  s.sekce = 1;
  Zasahy z(s);
  platno::Obraz o(1280, 400);
  o.platno().vymaz({0, 0, 0});
  Snimek k{s, z, o.platno()};
  z.zacniKresleni();
  kresliTechnika(k, 1280, 400);
  auto smes = [](std::uint32_t a, std::uint32_t b, float alfa) {
    auto kanal = [&](int posun) {
      return static_cast<int>(((a >> posun) & 0xFF) * alfa + ((b >> posun) & 0xFF) * (1 - alfa) + 0.5f);
    };
    return platno::Barva{static_cast<std::uint8_t>(kanal(16)), static_cast<std::uint8_t>(kanal(8)),
                         static_cast<std::uint8_t>(kanal(0))};
  };
  auto blizko = [](platno::Barva a, platno::Barva b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
  };
  EXPECT_TRUE(blizko(o.pixel(13, 107 + 20), rgb(0x1E7BE8)));                    // accent bar of row 1
  EXPECT_TRUE(blizko(o.pixel(230, 107 + 5), smes(0x1E7BE8, 0x070C14, 0.24f)));  // row 1, right of the count
  EXPECT_TRUE(blizko(o.pixel(230, 57 + 5), rgb(0x070C14)));                     // row 0 not chosen
  EXPECT_TRUE(blizko(o.pixel(247, 300), rgb(0x141B26)));                        // divider
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// The question of the logic is drawn last, over the console below the tab bar; the delete
// confirmation of the files tab is not (it belongs to the files tab).
// The notice strip over the sections' foot is no window onto what it covers: a click there is the
// strip's (only its "✕" acts) and Tab skips what lies under it (the pager, here).
TEST_F(SKonzoli, PasUpozorneniZakryvaCoJePodNim) {
  std::vector<Stroj> radky;
  for (int i = 0; i < 35; ++i) radky.push_back({.nazev = "PC " + std::to_string(i + 1), .id = i + 1});
  stroje(radky);
  s->sekce = 1;
  s->upozorneni.nastav("Aplikace minule skončila neočekávaně.");
  nakresli();
  const Obdelnik pas = z.pasUpozorneni;
  ASSERT_GT(pas.dole, pas.nahore);
  int pod = 0;
  for (int id = 1; id <= idy::Nejvyssi; ++id) {
    const Obdelnik o = slot(id);
    const float x = (o.vlevo + o.vpravo) / 2, y = (o.nahore + o.dole) / 2;
    if (id == idy::ZavritUpozorneni || o.vpravo <= o.vlevo || x <= pas.vlevo || x >= pas.vpravo || y <= pas.nahore ||
        y >= pas.dole)
      continue;
    ++pod;
    const int pak = z.kresleniCoJePod(static_cast<int>(x), static_cast<int>(y));
    EXPECT_TRUE(pak == 0 || pak == idy::ZavritUpozorneni) << id << " under the strip got " << pak;
    EXPECT_FALSE(z.kresleniMuzeFokus(id)) << id;
  }
  EXPECT_TRUE(registrovano(idy::KotvaStrojuNaStranku));
  EXPECT_GT(pod, 0) << "nothing lies under the strip here";
  const Obdelnik zavrit = slot(idy::ZavritUpozorneni);
  EXPECT_EQ(z.kresleniCoJePod(static_cast<int>((zavrit.vlevo + zavrit.vpravo) / 2),
                              static_cast<int>((zavrit.nahore + zavrit.dole) / 2)),
            idy::ZavritUpozorneni);
}

TEST_F(SKonzoli, OtazkaNadKonzoli) {
  // The whole window's content: the question comes last, above the outage notice too.
  auto nakresli = [this](float w, float h) {
    p.tahy.clear();
    s->sirkaObsahu = w, s->vyskaObsahu = h;
    z.zacniKresleni();
    kresliObsahOkna(k, nullptr);
  };
  s->kresleniSouboryOtevriOtazku("Odhlásit?", "Běžící relace se ukončí.", "Odhlásit", "", "Zrušit", false);
  nakresli(1280, 800);
  EXPECT_TRUE(registrovano(idy::OtazkaSouboru(0)));
  EXPECT_GT(s->soubory.otazka.dialog.nahore, VrchKonzole);
  // The dimmed band from the tab bar's bottom comes after everything of the console.
  std::size_t pas = 0, konzole = 0;
  for (std::size_t i = 0; i < p.tahy.size(); ++i) {
    if (p.tahy[i].druh == platno::Zaznam::Druh::Vypln && p.tahy[i].obd == platno::Obd{0, 41, 1280, 800}) pas = i;
    if (p.tahy[i].text == "Nastavení" || p.tahy[i].text == "Naposledy") konzole = i;
  }
  EXPECT_GT(pas, konzole);
  EXPECT_TRUE(z.otazkaVidet);
  s->soubory.otazka.odAplikace = false;
  nakresli(1280, 800);
  EXPECT_FALSE(registrovano(idy::OtazkaSouboru(0)));
  EXPECT_FALSE(z.otazkaVidet);
}

}  // namespace
}  // namespace okno
