// The session panel on the recording canvas (Segoe 12 characters 6 wide, Segoe 9 4.5, Segoe 13
// 6.5): what a narrowing window gives up first, the recording indicator's forms, the message's
// limits, the pickers, the buttons' edge, the timer and the actions menu.
#include "okno/obrazovky/panel_relace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/kresleni.hpp"
#include "okno/obrazovky/malir_test.hpp"
#include "okno/obrazovky/vytrzene.hpp"

namespace okno {
namespace {

using platno::Zaznam;

// With the default choices the right group takes 852.5 units; title "Stroj" and "• ovládáte" end
// at x 128.5; with both end and leave the limit B is W − 160, so the free space is W − 1141.
struct PanelRelace : MalirTest {
  std::int64_t ted = 0;

  void SetUp() override {
    MalirTest::SetUp();
    ted = s->kresleniTedUnix();
    relace(true, true, 0);
  }
  void relace(bool ukoncit, bool odejit, std::int64_t odKdy) {
    const ZalozkaProOkno r{.nazev = "Stroj", .maUkoncit = ukoncit, .maOdejit = odejit, .odKdy = odKdy};
    s->kresleniZalozky(std::span(&r, 1), 0);
  }
  void kresli(float w) {
    novySnimek();
    kresliPanelRelace(k, w, 700);
  }
  std::vector<std::string> bubliny() const {
    std::vector<std::string> v;
    for (int i = 0; i < z.bublin; ++i) v.emplace_back(z.bubliny[i].text.pohled());
    return v;
  }
};

// Optional left items go first; then right-group items are left out one by one, and a narrower
// later one still comes in after a wider one was left out.
TEST_F(PanelRelace, UzkeOknoNejdrivZtratiVolitelneVlevoPakPolozkyVpravo) {
  struct Pripad {
    float w;
    bool volitelne;
    std::vector<int> vpravo, chybi;
  };
  const std::vector<int> vse{idy::Monitory(0), idy::KlavesniceMoje, idy::CipZobrazeni, idy::CipKvality,
                             idy::CipZvuku,    idy::Soubory,        idy::CipAkci};
  const Pripad pripady[] = {
      {2000, true, vse, {}},
      {1161, false, vse, {}},
      {1100, false, {idy::Soubory}, {idy::CipAkci}},
      {1060, false, {idy::CipZvuku, idy::CipAkci}, {idy::Soubory}},
  };
  relace(true, true, ted - 65);
  s->kresleniNahravani(2, "Nahrává se 0:12");
  s->kresleniHlaskaRelace("Síť je pomalá");
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.w);
    kresli(c.w);
    EXPECT_EQ(text("1min 5s") != nullptr, c.volitelne);
    EXPECT_EQ(text("●") != nullptr, c.volitelne);
    EXPECT_EQ(text("Síť je pomalá") != nullptr, c.volitelne);
    for (const int id : c.vpravo) EXPECT_TRUE(je(id)) << id;
    for (const int id : c.chybi) EXPECT_FALSE(je(id)) << id;
    EXPECT_TRUE(je(idy::UkoncitPodporu) && je(idy::OdejitZRelace));
  }
}

TEST_F(PanelRelace, NahravaniCelyRadekCasJenZnacka) {
  struct Pripad {
    const char* jmeno;
    std::string text;
    float w;
    std::string ukazano;  // "" only the glyph, "-" nothing
    std::vector<std::string> bubliny;
    bool varovani;
  };
  const Pripad pripady[] = {
      {"celý řádek", "Nahrává se 0:12", 1341, "Nahrává se 0:12", {}, false},
      {"jen čas", "Nahrává se 0:12", 1241, "0:12", {"Nahrává se 0:12"}, false},
      {"jen značka", "Nahrává se 0:12", 1181, "", {"Nahrává se 0:12"}, false},
      {"bez času jen značka", "Nahrává se", 1181, "", {"Nahrává se"}, false},
      {"nic", "Nahrává se 0:12", 1161, "-", {}, false},
      {"druhý řádek",
       "Nahrává se 0:12\n\nDisk je skoro plný\nZbývá 2 GB",
       1341,
       "Nahrává se 0:12",
       {"Disk je skoro plný  Zbývá 2 GB"},
       true},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniNahravani(2, c.text);
    kresli(c.w);
    const auto* znak = text("●");
    EXPECT_EQ(znak != nullptr, c.ukazano != "-");
    if (c.ukazano != "" && c.ukazano != "-") {
      const auto* t = text(c.ukazano);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->barva, rgb(0xF2F6FB));
    }
    if (c.ukazano.empty()) {
      EXPECT_EQ(text("0:12"), nullptr);
      EXPECT_EQ(text(c.text), nullptr);
    }
    EXPECT_EQ(bubliny(), c.bubliny);
    EXPECT_EQ(text("⚠") != nullptr, c.varovani);
  }
  s->kresleniNahravani(1, "Čeká se na souhlas");
  kresli(1341);
  ASSERT_NE(text("○"), nullptr);
  EXPECT_EQ(text("Čeká se na souhlas")->barva, rgb(0x6B7C92)) << "waiting is muted";
}

// The message needs more than 80 units of room and never takes more than 520.
TEST_F(PanelRelace, HlaskaMezi80A520) {
  const std::string dlouha(300, 'x');
  struct Pripad {
    float w;
    std::string hlaska;
    bool ukazana;
    float nejvic;  // room: free space − 20, at most 520
  };
  const Pripad pripady[] = {
      {1241, "Síť je pomalá", false, 0}, {1242, "Síť je pomalá", true, 81}, {3000, dlouha, true, 520}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.w);
    s->kresleniHlaskaRelace(c.hlaska);
    kresli(c.w);
    ASSERT_EQ(bubliny().size(), c.ukazana ? 1u : 0u);
    if (!c.ukazana) continue;
    EXPECT_EQ(bubliny()[0], c.hlaska.substr(0, 191)) << "the tooltip keeps the message (as far as a tooltip holds)";
    const Obdelnik& o = z.bubliny[0].obdelnik;
    EXPECT_LE(o.vpravo - o.vlevo, c.nejvic);
    EXPECT_GT(o.vpravo - o.vlevo, c.nejvic - 12) << "shortened to its room, not further";
  }
}

TEST_F(PanelRelace, VyberMonitoru) {
  struct Pripad {
    int pocet, aktualni;
    int tlacitek;
    int vse;  // id of "Vše", 0 none
    int vybrane;
  };
  const Pripad pripady[] = {
      {1, 0, 1, 0, idy::Monitory(0)},   {0, 0, 1, 0, idy::Monitory(0)}, {3, 255, 3, 148, 148},
      {3, 1, 3, 148, idy::Monitory(1)}, {8, 255, 7, 152, 152},  // seven numbered buttons at most: "Vše" never takes the
                                                                // first tab's id
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.pocet);
    s->kresleniMonitory(c.pocet, c.aktualni);
    kresli(2000);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(je(idy::Monitory(i)), i < c.tlacitek || idy::Monitory(i) == c.vse) << i;
    EXPECT_TRUE(je(idy::Zalozky(0)) == false);
    // Selected buttons are filled with the accent under their text.
    int vyplnenych = 0;
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Vypln && t.barva == rgb(0x1E7BE8)) ++vyplnenych;
    EXPECT_EQ(vyplnenych, 1);
    const Obdelnik& v = z.hlavni().sloty[c.vybrane];
    bool najdena = false;
    for (const auto& t : p.tahy)
      if (t.druh == Zaznam::Druh::Vypln && t.barva == rgb(0x1E7BE8)) najdena = t.obd.l == v.vlevo;
    EXPECT_TRUE(najdena);
  }
}

// Without end and leave the right group may reach W − 26.
TEST_F(PanelRelace, BezTlacitekSahaSkupinaKW26) {
  relace(false, false, 0);
  kresli(1007);
  EXPECT_TRUE(je(idy::CipAkci));
  EXPECT_FALSE(je(idy::UkoncitPodporu) || je(idy::OdejitZRelace));
  kresli(1006);
  EXPECT_FALSE(je(idy::CipAkci));
  // Leave alone takes the end button's colours.
  relace(false, true, 0);
  kresli(1400);
  EXPECT_EQ(text("Odejít")->barva, rgb(0xFF9878));
  relace(true, true, 0);
  kresli(1400);
  EXPECT_EQ(text("Odejít")->barva, rgb(0xD0D0D2));
}

TEST_F(PanelRelace, CasovacAJehoObdelnik) {
  relace(true, true, ted + 100);
  kresli(2000);
  EXPECT_FALSE(kresleniObdelnikCasu(*s).has_value()) << "a start in the future shows no time";
  relace(true, true, ted - 3725);
  kresli(2000);
  ASSERT_NE(text("1h 2min 5s"), nullptr);
  s->meritko = 1.5f;
  s->posunX = 10;
  const auto o = kresleniObdelnikCasu(*s);
  ASSERT_TRUE(o.has_value());
  // The width of "99h 59min 59s", whatever the time: {128.5, 50, 128.5 + 78 + 4, 76} grown by 2,
  // × 1.5, + offset, truncated, right and bottom + 1.
  EXPECT_EQ(o->vlevo, 199);
  EXPECT_EQ(o->nahore, 72);
  EXPECT_EQ(o->vpravo, 329);
  EXPECT_EQ(o->dole, 118);
}

TEST_F(PanelRelace, NabidkaAkciAVytrzeneOkno) {
  s->kresleniOtevriNabidku(idy::CipAkci);
  s->kresleniNahravani(1, "Čeká se");
  s->kresleniVytrzeno(true);
  kresli(2000);
  ASSERT_EQ(s->pocetPolozekNabidky, 4);  // no restart into a safe mode: Linux has none to offer
  const std::vector<std::pair<std::string, bool>> radky{{"Poslat Ctrl+Alt+Del", false},
                                                        {"Čeká se na souhlas zákazníka…", true},
                                                        {"Vrátit do záložek", false},
                                                        {"Nahlásit problém", true}};
  for (std::size_t i = 0; i < radky.size(); ++i) {
    EXPECT_EQ(s->polozkyNabidky[i].text.pohled(), radky[i].first);
    EXPECT_EQ(s->polozkyNabidky[i].zakazano, radky[i].second);
  }
  EXPECT_EQ(s->polozkyNabidky[2].id, idy::Vytrhnout);
  kresli(2000);
  EXPECT_EQ(s->pocetPolozekNabidky, 4) << "rewritten, not appended, every frame";

  // The detached window without a tab shows its own header.
  s->kresleniZavriNabidku();
  s->kresleniVytrzenaRelace("Recepce", true, false, true, 0);
  s->kreslimVytrzene = true;
  kresli(1400);
  EXPECT_NE(text("Recepce"), nullptr);
  EXPECT_NE(text("• jen sledujete"), nullptr);
  EXPECT_TRUE(je(idy::OdejitZRelace));
  EXPECT_FALSE(je(idy::UkoncitPodporu));
}

// The detached window paints its own tab bar into table B, then the files tab or the panel.
TEST_F(PanelRelace, VytrzeneOknoZalozkyAObsah) {
  Kresleni kr;
  kr.nastavMaliraVytrzeneho(kresliVytrzene);
  const ZalozkaProOkno r[] = {{.nazev = "Stroj", .maUkoncit = true}, {.nazev = "Stroj", .soubory = true}};
  s->kresleniZalozkyVytrzene(r, 0);
  kr.kresleniKresliVytrzene(*s, z, p, 1400, 700, 1);
  EXPECT_FALSE(z.vytrzena().prazdny(idy::Zalozky(1)));
  EXPECT_FALSE(z.vytrzena().prazdny(idy::UkoncitPodporu));
  EXPECT_TRUE(z.hlavni().prazdny(idy::UkoncitPodporu)) << "the main window's table is left alone";
  s->kresleniVyberZalozkuVytrzene(1);
  kr.kresleniKresliVytrzene(*s, z, p, 1400, 700, 1);
  EXPECT_FALSE(z.vytrzena().prazdny(idy::ZavritSoubory));
  EXPECT_TRUE(z.vytrzena().prazdny(idy::UkoncitPodporu));
}

TEST_F(PanelRelace, PixelyPaneluObrazuACekani) {
  platno::Obraz o(1400, 700);
  Snimek ko{*s, z, o.platno()};
  s->kresleniCekaniRelace("Čeká se na obraz", 0);
  z.zacniKresleni();
  kresliPanelRelace(ko, 1400, 700);
  EXPECT_EQ(o.pixel(5, 45), rgb(0x090F18));
  EXPECT_EQ(o.pixel(5, 84), rgb(0x1A2230));
  EXPECT_EQ(o.pixel(5, 200), rgb(0x05070A));
  const Obdelnik& u = z.hlavni().sloty[idy::UkoncitPodporu];
  EXPECT_EQ(o.pixel(static_cast<int>(u.vlevo) + 3, 63), rgb(0x3A1A16));
  EXPECT_EQ(o.pixel(700, 392 - 34), rgb(0x1E7BE8)) << "the spinner's leading dot at the top";
}

}  // namespace
}  // namespace okno
