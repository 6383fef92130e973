// The customer widgets and the option widgets of both looks: layouts and colours on the recording
// canvas (fixed character widths: a character is half its font's size wide, a wrapped line as high
// as the size), a few pixels drawn for real.
#include "okno/obrazovky/prvky/zakaznik.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "okno/obrazovky/prvky/prvky_test.hpp"
#include "zaklad/utf8.hpp"

namespace okno {
namespace {

using platno::Obd;
using platno::Zaznam;
using Druh = platno::Zaznam::Druh;

struct Zakaznik : NaZaznamu {
  // A fresh paint on `obrazovka` with the mouse over `id` or away from it, its button held or not.
  void novySnimek(int obrazovka = obrazovka::Domov, int id = 0, bool nad = false, bool stisk = false) {
    s->obrazovka = obrazovka;
    z.zacniKresleni();
    if (id != 0) z.zaregistruj(id, {900, 900, 910, 910});
    z.kresleniNastavNad(905, 905, stisk, !stisk);
    if (!nad) z.kresleniNastavNad(0, 0, false, false);
    z.zacniKresleni();  // hover and press stay, the helper's rectangle goes
    p.tahy.clear();
  }

  std::vector<const Zaznam::Tah*> tahy(Druh d) const {
    std::vector<const Zaznam::Tah*> v;
    for (const auto& t : p.tahy)
      if (t.druh == d) v.push_back(&t);
    return v;
  }
  // The one drawing of kind d over exactly o, or null.
  const Zaznam::Tah* tah(Druh d, Obd o) const {
    for (const auto& t : p.tahy)
      if (t.druh == d && t.obd == o) return &t;
    return nullptr;
  }
  Obdelnik slot(int id) const { return z.hlavni().sloty[id]; }
};

Obd o(const Obdelnik& r) { return {r.vlevo, r.nahore, r.vpravo, r.dole}; }
Obd rozsir(Obd r, float d) { return {r.l - d, r.t - d, r.r + d, r.b + d}; }

bool stejne(const Obdelnik& a, const Obdelnik& b) {
  return a.vlevo == b.vlevo && a.nahore == b.nahore && a.vpravo == b.vpravo && a.dole == b.dole;
}

// The three buttons: fill by press and hover (the primary one never darkens on the console, the
// large one darkens on hover too, the secondary one is filled only then), the ring only after
// keyboard navigation, in each kind's colour and radius, and the registration.
TEST_F(Zakaznik, TlacitkaStiskNajetiAKruh) {
  enum Tlacitko { Hlavni, Vedlejsi, Velke };
  struct Pripad {
    const char* jmeno;
    Tlacitko druh;
    int obrazovka;
    bool nad, stisk, fokus, kruh;
    std::optional<std::uint32_t> vypln;       // none: no fill
    std::optional<std::uint32_t> barvaKruhu;  // none: no ring
  };
  constexpr int Tech = obrazovka::Technik, Dom = obrazovka::Domov;
  const Pripad pripady[] = {
      {"hlavní", Hlavni, Dom, false, false, false, false, 0x1E7BE8, {}},
      {"hlavní najeté", Hlavni, Dom, true, false, false, false, 0x1E7BE8, {}},
      {"hlavní stisknuté", Hlavni, Dom, true, true, false, false, 0x1565C0, {}},
      {"hlavní stisknuté a ujeté", Hlavni, Dom, false, true, false, false, 0x1565C0, {}},
      {"hlavní stisknuté na konzoli", Hlavni, Tech, true, true, false, false, 0x1E7BE8, {}},
      {"hlavní s kruhem", Hlavni, Dom, false, false, true, true, 0x1E7BE8, 0x1565C0},
      {"hlavní s kruhem na konzoli", Hlavni, Tech, false, false, true, true, 0x1E7BE8, 0x1E7BE8},
      {"hlavní s fokusem myší", Hlavni, Dom, false, false, true, false, 0x1E7BE8, {}},
      {"vedlejší", Vedlejsi, Dom, false, false, false, false, {}, {}},
      {"vedlejší najeté", Vedlejsi, Dom, true, false, false, false, 0xE3EBF5, {}},
      {"vedlejší stisknuté", Vedlejsi, Dom, false, true, false, false, 0xE3EBF5, {}},
      {"vedlejší s kruhem", Vedlejsi, Dom, false, false, true, true, {}, 0x1E7BE8},
      {"velké", Velke, Dom, false, false, false, false, 0x1E7BE8, {}},
      {"velké najeté", Velke, Dom, true, false, false, false, 0x1565C0, {}},
      {"velké stisknuté", Velke, Dom, false, true, false, false, 0x1565C0, {}},
      {"velké s kruhem", Velke, Dom, false, false, true, true, 0x1E7BE8, 0x1565C0},
  };
  constexpr int Id = idy::ZadostAno;
  const Obdelnik r{24, 208, 300, 254};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    novySnimek(c.obrazovka, Id, c.nad, c.stisk);
    if (c.fokus) c.kruh ? z.kresleniNastavFokus(Id) : z.kresleniNastavFokusMysi(Id);
    else z.kresleniNastavFokusMysi(0);
    const float polomer = c.druh == Velke ? 12 : 9;
    switch (c.druh) {
      case Hlavni: kresliTlacitko(k, Id, "Povolit", r); break;
      case Vedlejsi: kresliVedlejsiTlacitko(k, Id, "Povolit", r, 0xB25A2E); break;
      case Velke: kresliVelkeTlacitko(k, Id, "Povolit", r); break;
    }
    const auto* vypln = tah(Druh::Vypln, o(r));
    ASSERT_EQ(vypln != nullptr, c.vypln.has_value());
    if (vypln) {
      EXPECT_EQ(vypln->barva, rgb(*c.vypln));
      EXPECT_EQ(vypln->polomer, polomer);
    }
    if (c.druh == Vedlejsi) {
      const auto* obrys = tah(Druh::Obrys, o(r));
      ASSERT_NE(obrys, nullptr);
      EXPECT_EQ(obrys->barva, rgb(0xD8E2EE));
      EXPECT_EQ(obrys->tloustka, 1);
    }
    const auto* kruh = tah(Druh::Obrys, rozsir(o(r), 3));
    ASSERT_EQ(kruh != nullptr, c.barvaKruhu.has_value());
    if (kruh) {
      EXPECT_EQ(kruh->barva, rgb(*c.barvaKruhu));
      EXPECT_EQ(kruh->polomer, polomer + 3);
      EXPECT_EQ(kruh->tloustka, 2);
    }
    const auto* popisek = p.najdiText("Povolit");
    ASSERT_NE(popisek, nullptr);
    EXPECT_EQ(popisek->obd, o(r));
    EXPECT_EQ(popisek->zarovnani, platno::Zarovnani::NaStred);
    EXPECT_EQ(popisek->barva, rgb(c.druh == Vedlejsi ? 0xB25A2E : 0xFFFFFF));
    EXPECT_EQ(popisek->pismo.vyska, c.druh == Velke ? 15 : 14);
    EXPECT_EQ(popisek->pismo.vaha, 700);
    EXPECT_TRUE(stejne(slot(Id), r));
  }
  novySnimek();
  kresliVelkeTlacitko(k, idy::UlozitPrava, "", r);
  EXPECT_TRUE(p.texty().empty()) << "an empty label draws no text";
  EXPECT_TRUE(stejne(slot(idy::UlozitPrava), r));
}

// The check box's ring shows only after keyboard navigation; the text field's outline follows the
// focus however it came. Both register what they should; the box shows its tick.
TEST_F(Zakaznik, ZaskrtavatkoKruhJenZKlavesnicePoleVzdy) {
  struct Pripad {
    bool fokus, kruh;
  };
  for (const Pripad c : {Pripad{false, false}, {true, false}, {true, true}}) {
    SCOPED_TRACE(::testing::Message() << "fokus " << c.fokus << " kruh " << c.kruh);
    novySnimek();
    auto zamer = [&](int id) {
      if (!c.fokus) z.kresleniNastavFokusMysi(0);
      else if (c.kruh) z.kresleniNastavFokus(id);
      else z.kresleniNastavFokusMysi(id);
    };
    zamer(idy::ZapamatovatMe);
    kresliZaskrtavatko(k, idy::ZapamatovatMe, true, "Zůstat přihlášen na tomhle počítači", 26, 206, 408);
    const auto* kruh = tah(Druh::Obrys, {20, 203, 440, 231});
    EXPECT_EQ(kruh != nullptr, c.fokus && c.kruh);
    if (kruh) { EXPECT_EQ(kruh->polomer, 8); }
    EXPECT_TRUE(stejne(slot(idy::ZapamatovatMe), {26, 206, 434, 228}));

    p.tahy.clear();
    zamer(idy::PoleEmailu);
    kresliVstupniPole(k, idy::PoleEmailu, "E-mail", 130);
    const auto* ramec = tah(Druh::Obrys, {26, 150, 434, 194});
    ASSERT_NE(ramec, nullptr);
    EXPECT_EQ(ramec->tloustka, c.fokus ? 2 : 1);
    EXPECT_EQ(ramec->barva, rgb(c.fokus ? 0x1E7BE8 : 0xDDE7F2));
    EXPECT_EQ(tah(Druh::Vypln, {26, 150, 434, 194})->barva, rgb(0xFFFFFF));
    EXPECT_EQ(p.najdiText("E-mail")->obd, (Obd{26, 130, 434, 146}));
    EXPECT_TRUE(stejne(slot(idy::PoleEmailu), {26, 150, 434, 194}));
  }

  struct Box {
    bool zaskrtnuto, nad;
    std::uint32_t vypln, obrys, popisek;
  };
  for (const Box c : {Box{false, false, 0xF2F6FB, 0xD8E2EE, 0x4C5B6C}, {true, true, 0x1E7BE8, 0x1E7BE8, 0x0C1420}}) {
    novySnimek(obrazovka::Domov, idy::ZapamatovatZadost, c.nad);
    kresliZaskrtavatko(k, idy::ZapamatovatZadost, c.zaskrtnuto, "Povolit", 24, 178, 412);
    const Obd box{24, 180, 42, 198};
    EXPECT_EQ(tah(Druh::Vypln, box)->barva, rgb(c.vypln));
    EXPECT_EQ(tah(Druh::Obrys, box)->barva, rgb(c.obrys));
    EXPECT_EQ(p.najdiText("✓") != nullptr, c.zaskrtnuto);
    ASSERT_NE(p.najdiText("Povolit"), nullptr);
    EXPECT_EQ(p.najdiText("Povolit")->obd, (Obd{50, 178, 436, 200}));
    EXPECT_EQ(p.najdiText("Povolit")->barva, rgb(c.popisek));
  }
}

// The footer: the version and its state's suffix and colour, the outage mark, and the one link
// the offers give (the install offer wins), only where the caller allows one.
TEST_F(Zakaznik, PatickaVerzeVypadekAOdkaz) {
  struct Pripad {
    const char* jmeno;
    bool portal;
    int stavVerze;
    const char* verze;
    bool instalace, odkaz;
    std::string text;
    std::uint32_t barva;
    int idOdkazu;  // 0: none
  };
  const Pripad pripady[] = {
      {"aktuální", true, 1, "1.4.2", false, true, "Vorlanex 1.4.2 · aktuální", 0x0B7A62, 0},
      {"novější", true, 2, "1.4.2", false, true, "Vorlanex 1.4.2 · je novější", 0xB25A2E, idy::NovaVerze},
      {"neznámý stav", true, 7, "1.4.2", false, true, "Vorlanex 1.4.2", 0x4C5B6C, 0},
      {"prázdná verze", true, 1, "", false, false, "Vorlanex  · aktuální", 0x0B7A62, 0},
      {"instalace i novější", true, 2, "2", true, true, "Vorlanex 2 · je novější", 0xB25A2E, idy::OtevritInstalaci},
      {"instalace bez odkazu", true, 0, "2", true, false, "Vorlanex 2", 0x4C5B6C, 0},
      {"výpadek", false, 2, "2", false, true, "Server nedostupný", 0xB25A2E, idy::NovaVerze},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    novySnimek();
    s->portalDostupny = c.portal;
    s->stavVerze = c.stavVerze;
    s->textVerze.nastav(c.verze);
    s->nabidnoutInstalaci = c.instalace;
    kresliPaticku(k, c.odkaz);
    const auto* t = p.najdiText(c.text);
    ASSERT_NE(t, nullptr) << ::testing::PrintToString(p.texty());
    EXPECT_EQ(t->barva, rgb(c.barva));
    EXPECT_EQ(t->obd, (c.portal ? Obd{26, 474, 304, 502} : Obd{40, 474, 304, 502}));
    EXPECT_EQ(tah(Druh::Vypln, {26, 486, 33, 493}) != nullptr, !c.portal) << "the outage square";
    EXPECT_EQ(p.texty().size(), c.idOdkazu ? 2u : 1u);
    for (int id : {idy::NovaVerze, idy::OtevritInstalaci})
      EXPECT_EQ(stejne(slot(id), {294, 474, 434, 502}), id == c.idOdkazu) << id;
    if (c.idOdkazu) {
      const auto& odkaz = p.tahy.back();
      EXPECT_EQ(odkaz.text, c.idOdkazu == idy::NovaVerze ? "Stáhnout novou verzi" : "Nainstalovat do počítače");
      EXPECT_EQ(odkaz.zarovnani, platno::Zarovnani::Vpravo);
      EXPECT_EQ(odkaz.barva, rgb(0x1565C0));
    }
  }
  novySnimek(obrazovka::Domov, idy::NovaVerze, true);
  s->portalDostupny = true, s->stavVerze = 2, s->nabidnoutInstalaci = false;
  kresliPaticku(k, true);
  EXPECT_EQ(p.najdiText("Stáhnout novou verzi")->barva, rgb(0x0C1420)) << "hovered link";
}

// The back link is as wide as its text plus 4, from x 26; its ring and hover.
TEST_F(Zakaznik, ZpetSirkaKruhANajeti) {
  novySnimek(obrazovka::Domov, idy::ZpetZPrav, true);
  z.kresleniNastavFokus(idy::ZpetZPrav);
  kresliZpet(k, idy::ZpetZPrav);
  const float e = 30 + 6 * 6;  // "← Zpět": six characters of 6 units
  const auto* t = p.najdiText("← Zpět");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->obd, (Obd{26, 18, e, 38}));
  EXPECT_EQ(t->barva, rgb(0x0C1420));
  ASSERT_NE(tah(Druh::Obrys, {20, 16, e + 6, 40}), nullptr);
  EXPECT_TRUE(stejne(slot(idy::ZpetZPrav), {26, 18, e, 38}));
  novySnimek();
  z.kresleniNastavFokusMysi(idy::ZpetZPrav);
  kresliZpet(k, idy::ZpetZPrav);
  EXPECT_EQ(p.najdiText("← Zpět")->barva, rgb(0x7C8CA0));
  EXPECT_TRUE(tahy(Druh::Obrys).empty());
}

// Code boxes: the caret box is clamped into the row and highlighted only while the entry and the
// caller both say so; boxes step by the gap, by the group gap after each group; every box's
// rectangle is stored; the row is registered with one trailing gap.
TEST_F(Zakaznik, PolickaKoduKurzorSkupinyARadek) {
  struct Pripad {
    int kurzor;
    bool fokus, aktivni;
    int zvyrazneny;  // −1 none
  };
  for (const Pripad c : {Pripad{-3, true, true, 0},
                         {12, true, true, 9},
                         {4, false, true, -1},
                         {4, true, false, -1},
                         {4, true, true, 4}}) {
    SCOPED_TRACE(c.kurzor);
    novySnimek(obrazovka::Technik);
    s->cislo.cislice = {'1', '2', '3', 0, 0, 0, 0, 0, 0, 0};
    s->cislo.kurzor = c.kurzor;
    s->cislo.fokus = c.fokus;
    kresliPolickaKodu(k, polickaKodu(s->cislo), idy::PoleCisla, c.aktivni, 100, 157, 33, 44, 2, 5, 13);
    const auto obrysy = tahy(Druh::Obrys);
    ASSERT_EQ(obrysy.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      const auto* t = obrysy[static_cast<std::size_t>(i)];
      EXPECT_EQ(t->obd, o(s->cislo.boxy[static_cast<std::size_t>(i)])) << i;
      const std::uint32_t cekana = i == c.zvyrazneny ? 0x1E7BE8 : i < 3 ? 0x1A2230 : 0x141B26;
      EXPECT_EQ(t->barva, rgb(cekana)) << i;
      EXPECT_EQ(t->tloustka, i == c.zvyrazneny ? 2 : 1) << i;
    }
    EXPECT_EQ(p.texty(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(p.najdiText("1")->barva, rgb(0xF2F6FB));
  }
  // Ten boxes in pairs: 33 + 5 within a pair, 33 + 13 after it; the row ends a gap after the last.
  EXPECT_EQ(s->cislo.boxy[1].vlevo, 138);
  EXPECT_EQ(s->cislo.boxy[2].vlevo, 184);
  EXPECT_EQ(s->cislo.boxy[9].vpravo, 100 + 5 * 38 + 4 * 46 + 33);
  EXPECT_TRUE(stejne(slot(idy::PoleCisla), {100, 157, s->cislo.boxy[9].vpravo + 13, 201}));

  // The invitation code: eight boxes in fours, the fifth 40 + 18 after the fourth, light colours.
  novySnimek(obrazovka::KodPozvanky);
  s->pozvankaPole.znaky = {'a', 'b', 0, 0, 0, 0, 0, 0};
  s->pozvankaPole.fokus = true;
  s->pozvankaPole.kurzor = 2;
  kresliPolickaKodu(k, polickaKodu(s->pozvankaPole), idy::PoleKoduPozvanky, true, 43, 176, 40, 52, 4, 6, 18);
  const auto& b = s->pozvankaPole.boxy;
  EXPECT_EQ(b[4].vlevo - b[3].vlevo, 40 + 18);
  EXPECT_EQ(b[7].vpravo, 417);
  EXPECT_TRUE(stejne(slot(idy::PoleKoduPozvanky), {43, 176, 417 + 18, 228}));
  EXPECT_EQ(tahy(Druh::Vypln).front()->barva, rgb(0xF2F6FB));
  EXPECT_EQ(tahy(Druh::Obrys)[0]->barva, rgb(0xD8E2EE));
  EXPECT_EQ(tahy(Druh::Obrys)[2]->barva, rgb(0x1E7BE8));
  EXPECT_EQ(p.najdiText("a")->barva, rgb(0x0C1420));
  EXPECT_EQ(p.najdiText("a")->pismo.rodina, std::string("Cascadia Mono"));
}

// The group label: at most 23 characters, upper-cased by Czech rules after the cut, measured in
// its small font; it ends where its width says. The segment: at least its minimum width, grown by
// a longer label; filled when selected, or when hovered; registered.
TEST_F(Zakaznik, PopisSkupinyASegment) {
  struct Popis {
    std::string text, velky;
  };
  const Popis popisy[] = {
      {"klávesnice", "KLÁVESNICE"},
      {"ďábelský příliš žluťoučký kůň", "ĎÁBELSKÝ PŘÍLIŠ ŽLUŤOUČ"},
      {"straße", "STRASSE"},
  };
  for (std::uint32_t tmavy : {0u, 1u}) {
    for (const auto& c : popisy) {
      novySnimek(tmavy ? obrazovka::Technik : obrazovka::Domov);
      const float konec = kresliPopisSkupiny(k, 10, 22, c.text);
      ASSERT_EQ(p.texty(), std::vector<std::string>{c.velky});
      const float w = 4.5f * static_cast<float>(zaklad::pocetZnaku(c.velky));
      EXPECT_FLOAT_EQ(konec, 10 + w);
      EXPECT_EQ(p.tahy[0].obd, (Obd{10, 14, 12 + w, 30}));
      EXPECT_EQ(p.tahy[0].barva, rgb(tmavy ? 0x5A6B80 : 0x7C8CA0));
    }
  }

  struct Segment {
    const char* jmeno;
    std::string text;
    bool vybrano, nad, tmavy;
    float minSirka, sirka;
    std::optional<std::uint32_t> vypln;
    std::uint32_t popisek;
  };
  const Segment segmenty[] = {
      {"jeden znak", "1", false, false, true, 28, 28, {}, 0x8494A8},
      {"delší roste", "vzdálená", false, false, true, 28, 8 * 6 + 20, {}, 0x8494A8},
      {"najetý tmavý", "1", false, true, true, 28, 28, 0x0C121C, 0x8494A8},
      {"najetý světlý", "1", false, true, false, 28, 28, 0xF2F6FB, 0x4C5B6C},
      {"vybraný", "Vše", true, false, true, 40, 40, 0x123456, 0xABCDEF},
  };
  for (const auto& c : segmenty) {
    SCOPED_TRACE(c.jmeno);
    novySnimek(c.tmavy ? obrazovka::Technik : obrazovka::Domov, idy::Monitory(0), c.nad);
    const float konec = kresliSegment(k, 50, 22, c.text, c.vybrano, idy::Monitory(0), c.minSirka, 0x123456, 0xABCDEF);
    EXPECT_FLOAT_EQ(konec, 50 + c.sirka);
    const Obd r{50, 9, 50 + c.sirka, 35};
    const auto vyplne = tahy(Druh::Vypln);
    ASSERT_EQ(vyplne.size(), c.vypln ? 1u : 0u);
    if (c.vypln) {
      EXPECT_EQ(vyplne[0]->obd, r);
      EXPECT_EQ(vyplne[0]->barva, rgb(*c.vypln));
      EXPECT_EQ(vyplne[0]->polomer, 6);
    }
    ASSERT_NE(p.najdiText(c.text), nullptr);
    EXPECT_EQ(p.najdiText(c.text)->barva, rgb(c.popisek));
    EXPECT_EQ(p.najdiText(c.text)->obd, r);
    EXPECT_TRUE(stejne(slot(idy::Monitory(0)), {50, 9, 50 + c.sirka, 35}));
  }
}

// Rights rows: 42 + the description's wrapped height, plus the note's height and 2 for a right
// the program cannot apply yet; nothing outside the rows. The switch: track and knob by state.
TEST_F(Zakaznik, VyskaRadkuPravaAPrepinac) {
  // Slot 11 on the recording canvas: 5.5 units a character, 64 on a line of 354, lines 11 high.
  struct Pripad {
    std::string popis;
    bool platne;
    float vyska;
  };
  const Pripad pripady[] = {
      {"", true, 42},
      {"krátký", true, 42 + 11},
      {std::string(100, 'x'), true, 42 + 22},
      {"", false, 42 + 11 + 2},
      {std::string(64, 'x'), false, 42 + 11 + 11 + 2},
  };
  for (const auto& c : pripady) {
    s->kresleniPristupZacni();
    s->kresleniPristupPravo("k", "Ovládání", c.popis, false, c.platne);
    EXPECT_FLOAT_EQ(vyskaRadkuPrava(k, 0), c.vyska) << c.popis.size() << " " << c.platne;
  }
  EXPECT_EQ(vyskaRadkuPrava(k, 1), 0);
  EXPECT_EQ(vyskaRadkuPrava(k, -1), 0);

  struct Prepinac {
    bool zapnuto, povoleno;
    std::uint32_t draha, knofl;
    float knoflL;
  };
  const Obdelnik r{392, 113, 434, 137};
  for (const Prepinac c : {Prepinac{true, true, 0x1E7BE8, 0xFFFFFF, 412},
                           {false, true, 0xCBD8E7, 0xFFFFFF, 394},
                           {true, false, 0xA9C7EA, 0xF4F8FC, 412},
                           {false, false, 0xE3EBF5, 0xF4F8FC, 394}}) {
    novySnimek();
    kresliPrepinacZakaznika(k, r, c.zapnuto, c.povoleno);
    ASSERT_EQ(p.tahy.size(), 2u);
    EXPECT_EQ(p.tahy[0].obd, o(r));
    EXPECT_EQ(p.tahy[0].polomer, 12);
    EXPECT_EQ(p.tahy[0].barva, rgb(c.draha));
    EXPECT_EQ(p.tahy[1].obd, (Obd{c.knoflL, 115, c.knoflL + 20, 135}));
    EXPECT_EQ(p.tahy[1].polomer, 10);
    EXPECT_EQ(p.tahy[1].barva, rgb(c.knofl));
  }
}

// A settings row: its height from the description wrapped beside the action label; a clickable row
// has its hover fill, ring and id, a row that is not has none and a grey action.
TEST_F(Zakaznik, RadekNastaveni) {
  struct Pripad {
    const char* jmeno;
    bool povoleno, nad, kruh;
    std::uint32_t titulek, akce;
  };
  const Pripad pripady[] = {
      {"klikací", true, false, false, 0x0C1420, 0x1565C0},
      {"klikací najetý s kruhem", true, true, true, 0x0C1420, 0x0C1420},
      {"neklikací najetý s kruhem", false, true, true, 0x7C8CA0, 0x94A3B4},
  };
  constexpr int Id = idy::PrepnoutSpousteni;
  // "Zapnuto": 7 × 6 + 8 = 50; the description column 392 − 50 = 342 holds 62 characters of 5.5.
  const std::string popis(70, 'p');
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    novySnimek(obrazovka::NastaveniZakaznika, Id, c.nad);
    if (c.kruh) z.kresleniNastavFokus(Id);
    const float dalsi = kresliRadekNastaveni(k, Id, 97, "Spouštět po přihlášení", popis, "Zapnuto", c.povoleno);
    const float dole = 97 + 48 + 22;
    EXPECT_FLOAT_EQ(dalsi, dole + 1);
    EXPECT_EQ(tah(Druh::Vypln, {26, 97, 434, dole}) != nullptr, c.povoleno && c.nad) << "hover fill";
    EXPECT_EQ(tah(Druh::Obrys, {26, 97, 434, dole}) != nullptr, c.povoleno && c.kruh) << "ring";
    EXPECT_EQ(stejne(slot(Id), {26, 97, 434, dole}), c.povoleno);
    if (!c.povoleno) { EXPECT_TRUE(stejne(slot(Id), {})) << "no id at all"; }
    EXPECT_EQ(p.najdiText("Spouštět po přihlášení")->obd, (Obd{38, 109, 38 + 342, 129}));
    EXPECT_EQ(p.najdiText("Spouštět po přihlášení")->barva, rgb(c.titulek));
    EXPECT_EQ(p.najdiText(popis)->obd, (Obd{38, 131, 38 + 342, 135 + 22}));
    const auto* akce = p.najdiText("Zapnuto");
    EXPECT_EQ(akce->obd, (Obd{372, 109, 422, 129}));
    EXPECT_EQ(akce->zarovnani, platno::Zarovnani::Vpravo);
    EXPECT_EQ(akce->barva, rgb(c.akce));
    EXPECT_EQ(tah(Druh::Vypln, {26, dole, 434, dole + 1})->barva, rgb(0xE3EBF5));
  }
  novySnimek();
  EXPECT_FLOAT_EQ(kresliRadekNastaveni(k, idy::Odinstalovat, 200, "Odebrat", "", "", true), 249)
      << "no description, no action: 48 high";
  EXPECT_EQ(p.najdiText("Odebrat")->obd, (Obd{38, 212, 430, 232}));
}

// Drawn for real at scale 2 with an offset: the pixels where the design puts a pressed primary
// button, its ring, a switch's knob and a code box's caret outline.
TEST_F(Zakaznik, PixelyNaMeritku) {
  constexpr float M = 2, Dx = 10, Dy = 6;
  platno::Obraz obraz(static_cast<int>(460 * M + 2 * Dx), static_cast<int>(508 * M + 2 * Dy));
  Snimek kk{*s, z, obraz.platno()};
  auto px = [&](float x, float y) { return obraz.pixel(static_cast<int>(x * M + Dx), static_cast<int>(y * M + Dy)); };
  s->obrazovka = obrazovka::Domov;
  s->posunX = Dx, s->posunY = Dy, s->meritko = M;
  z.zacniKresleni();
  obraz.platno().vymaz(rgb(0xF2F6FB));
  obraz.platno().transformace(M, Dx, Dy);
  z.zaregistruj(idy::ZadostAno, {24, 208, 300, 254});
  z.kresleniNastavNad(static_cast<int>(100 * M + Dx), static_cast<int>(220 * M + Dy), true, false);
  z.kresleniNastavFokus(idy::ZadostAno);
  kresliTlacitko(kk, idy::ZadostAno, "", {24, 208, 300, 254});
  kresliPrepinacZakaznika(kk, {392, 113, 434, 137}, true, true);
  s->pozvankaPole.fokus = true;
  s->pozvankaPole.kurzor = 0;
  kresliPolickaKodu(kk, polickaKodu(s->pozvankaPole), idy::PoleKoduPozvanky, true, 43, 300, 40, 52, 4, 6, 18);

  EXPECT_EQ(px(40, 230), rgb(0x1565C0)) << "pressed fill";
  EXPECT_EQ(px(160, 205.5f), rgb(0x1565C0)) << "ring 3 units outside";
  EXPECT_EQ(px(160, 207), rgb(0xF2F6FB)) << "between the ring and the button";
  EXPECT_EQ(px(422, 125), rgb(0xFFFFFF)) << "knob at the right when on";
  EXPECT_EQ(px(398, 125), rgb(0x1E7BE8)) << "track";
  EXPECT_EQ(px(63, 300.5f), rgb(0x1E7BE8)) << "caret box outline";
  EXPECT_EQ(px(63, 310), rgb(0xF2F6FB)) << "inside the box";
}

}  // namespace
}  // namespace okno
