// Screens 9 and 12: the customer's settings rows and the technicians with permanent access.
#include <string>

#include "okno/obrazovky/zakaznik_b_test.hpp"
#include "okno/obrazovky/zadost.hpp"

namespace okno {
namespace {

struct NastaveniZakaznika : ObrazovkaB {
  void kresli() { ObrazovkaB::kresli(obrazovka::NastaveniZakaznika, kresliNastaveniZakaznika); }
};

// Rows follow each other from 97; "Kdo má přístup" only with permanent access on; without the
// program installed, start and removal rows show no action and are not clickable.
TEST_F(NastaveniZakaznika, Radky) {
  struct Pripad {
    const char* jmeno;
    bool trvaly, nainstalovano, spustit;
    std::string souhrn;
    std::vector<int> idy;  // registered rows, top to bottom
    std::vector<std::string> texty, nejsou;
  };
  const Pripad pripady[] = {
      {"bez trvalého, neusazený",
       false,
       false,
       false,
       "",
       {idy::ZrusitNastaveni},
       {"Zapnout", "Technik se připojí, i když u počítače nejste. Vy určíte, co smí.",
        "Jde zapnout až po nainstalování do počítače.", "Program v počítači usazený není, není co odebírat."},
       {"Kdo má přístup", "Zapnuto", "Vypnuto", "Odebrat", "Nastavit"}},
      {"trvalý, usazený, spouští se",
       true,
       true,
       true,
       "",
       {idy::KdoMaPristupOtevrit, idy::ZrusitNastaveni, idy::PrepnoutSpousteni, idy::Odinstalovat},
       {"Ukázat", "Kdo se smí připojit a co pak smí", "Nastavit", "Zapnuto", "Odebrat"},
       {"Vypnuto", "Zapnout"}},
      {"trvalý, nespouští se",
       true,
       true,
       false,
       "Smí soubory a restart.",
       {idy::KdoMaPristupOtevrit, idy::ZrusitNastaveni, idy::PrepnoutSpousteni, idy::Odinstalovat},
       {"Smí soubory a restart.", "Vypnuto", "Smaže program i zástupce. Trvalý přístup tím skončí."},
       {"Zapnuto", "Kdo se smí připojit a co pak smí"}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    s->kresleniTrvaly(c.trvaly);
    s->kresleniNastaveniZakaznika(c.spustit, c.nainstalovano, c.souhrn);
    kresli();
    float nahore = 97;
    for (const int id : c.idy) {
      EXPECT_EQ(zasah(id).nahore, nahore) << id;
      nahore = zasah(id).dole + 1;
    }
    for (const int id : {idy::KdoMaPristupOtevrit, idy::PrepnoutSpousteni, idy::Odinstalovat})
      EXPECT_EQ(registrovano(id), std::find(c.idy.begin(), c.idy.end(), id) != c.idy.end()) << id;
    for (const auto& t : c.texty) EXPECT_NE(p.najdiText(t), nullptr) << t;
    for (const auto& t : c.nejsou) EXPECT_EQ(p.najdiText(t), nullptr) << t;
    EXPECT_EQ(p.najdiText("Spouštět po přihlášení")->barva,
              rgb(c.nainstalovano ? zakaznik::Inkoust : zakaznik::Tlumena));
    EXPECT_TRUE(registrovano(idy::ZpetZNastaveni));
  }
}

struct KdoMaPristup : ObrazovkaB {
  void kresli() { ObrazovkaB::kresli(obrazovka::KdoMaPristup, kresliKdoMaPristup); }
  void technik(std::string jmeno, bool odebran, int maska, std::string naposledy = "") {
    s->kresleniKdoMaPristupRadek(jmeno, naposledy, odebran, maska);
  }
};

TEST(Inicialy, PrvniZnakAZnakyPoMezere) {
  const std::pair<std::string, std::string> pripady[] = {
      {"Jan Novák", "JN"}, {"  eva", "e"}, {"Ája Bílá Černá", "ÁB"}, {"Jan  Novák", "JN"}, {"", ""}, {"   ", ""},
      {"X", "X"},          {"😀 Ř", "😀Ř"},
  };
  for (const auto& [jmeno, vysledek] : pripady) EXPECT_EQ(inicialy(jmeno), vysledek) << jmeno;
}

// A removed technician: "Vrátit" in the accent, a greyed name, the caution line, chips without ids.
// An active one: "Odebrat" in caution, the last-seen text, set chips filled with "✓ ", unset
// outlined, each clickable.
TEST_F(KdoMaPristup, OdebranyAAktivniTechnik) {
  s->kresleniKdoMaPristupZacni("", "Soubory a restart");
  technik("Jan Novák", false, 0b0101, "včera");
  technik("Eva", true, 0b1111);
  technik("Petr", false, 0);
  kresli();
  EXPECT_EQ(zasah(idy::KdoOdebrat(0)), (Obdelnik{324, 124, 420, 154}));
  EXPECT_EQ(zasah(idy::KdoOdebrat(1)), (Obdelnik{324, 232, 420, 262}));
  EXPECT_EQ(p.najdiText("Odebrat")->barva, rgb(zakaznik::Pozor));
  EXPECT_EQ(p.najdiText("Vrátit")->barva, rgb(zakaznik::Akcent));
  EXPECT_EQ(p.najdiText("Eva")->barva, rgb(zakaznik::Tlumena));
  EXPECT_EQ(p.najdiText("Jan Novák")->barva, rgb(zakaznik::Inkoust));
  EXPECT_EQ(p.najdiText("přístup odebrán — připojit se nemůže")->barva, rgb(zakaznik::Pozor));
  EXPECT_EQ(p.najdiText("včera")->obd, (platno::Obd{84, 145, 312, 163}));
  EXPECT_EQ(p.najdiText("zatím se nepřipojil")->obd, (platno::Obd{84, 361, 312, 379}));
  for (int r = 0; r < 4; ++r) {
    EXPECT_TRUE(registrovano(idy::KdoPravo(r))) << r;
    EXPECT_FALSE(registrovano(idy::KdoPravo(4 + r))) << r;
  }
  EXPECT_EQ(p.najdiText("✓ Soubory")->barva, rgb(zakaznik::Bila));
  EXPECT_EQ(p.najdiText("Restart")->barva, rgb(zakaznik::Druhotna));
  EXPECT_NE(p.najdiText("✓ Instalace"), nullptr);
  EXPECT_EQ(p.najdiText("JN")->barva, rgb(zakaznik::Inicialy));
  EXPECT_EQ(p.najdiText("Soubory a restart")->barva, rgb(zakaznik::Tlumena));

  // From the keyboard, a chip shows the ring 3 units outside it.
  z.kresleniNastavFokus(idy::KdoPravo(1));
  kresli();
  ASSERT_NE(obrys(16), nullptr);
  EXPECT_EQ(obrys(16)->obd, (platno::Obd{162.5, 171, 242, 203}));
}

// A chip keeps its width whether its right is set or not: toggling never moves the chips.
// A change that failed is told in the subtitle's place, in the caution colour.
TEST_F(KdoMaPristup, NezdarZmenyNaObrazovce) {
  s->kresleniKdoMaPristupZacni("", "Soubory");
  technik("Jan Novák", false, 1);
  kresli();
  EXPECT_NE(p.najdiText("Tenhle počítač smí na dálku spravovat:"), nullptr);
  s->kresleniPristupHlaska("Změnu se nepodařilo uložit.", false);
  p.tahy.clear();
  kresli();
  EXPECT_EQ(p.najdiText("Tenhle počítač smí na dálku spravovat:"), nullptr);
  ASSERT_NE(p.najdiText("Změnu se nepodařilo uložit."), nullptr);
  EXPECT_EQ(p.najdiText("Změnu se nepodařilo uložit.")->barva, rgb(zakaznik::Pozor));
}

TEST_F(KdoMaPristup, PravoNemeniSirkuCipu) {
  std::vector<Obdelnik> prvni;
  for (const int maska : {0, 0b1111, 0b0110}) {
    s->kresleniKdoMaPristupZacni("", "");
    technik("Jan", false, maska);
    kresli();
    std::vector<Obdelnik> cipy;
    for (int r = 0; r < 4; ++r) cipy.push_back(zasah(idy::KdoPravo(r)));
    if (prvni.empty()) prvni = cipy;
    EXPECT_EQ(cipy, prvni) << maska;
  }
  // "✓ Soubory" is 9 characters of 5.5: 49.5 + 24 wide, the next chip 8 further.
  EXPECT_EQ(prvni[0], (Obdelnik{84, 174, 157.5, 200}));
  EXPECT_EQ(prvni[1].vlevo, 165.5);
}

// The default-rights row follows the cards (or the empty-list card, at 176); the cancel button sits
// at 412 or 12 under that row, whichever is lower. What ends below 466 scrolls: at the end of the
// wheel's way the cancel button and the last technician's buttons are in view and clickable.
TEST_F(KdoMaPristup, VychoziPravaAZruseni) {
  struct Pripad {
    int technici;
    float radek, zrusit, mez;
  };
  // The default row's subtitle is one 11-unit line: the row is 59 high plus its separator.
  const Pripad pripady[] = {{0, 176, 412, 0}, {1, 228, 412, 0}, {3, 444, 516, 100}, {12, 1416, 1488, 1072}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.technici);
    s->kresleniKdoMaPristupZacni("", "");
    for (int j = 0; j < c.technici; ++j) technik("Technik " + std::to_string(j), false, 1);
    kresli();
    EXPECT_EQ(p.najdiText("Zatím nikdo — seznam se nepodařilo načíst.") != nullptr, c.technici == 0);
    EXPECT_NE(p.najdiText("Nedovoláme se serveru, takže nevím, co teď platí."), nullptr);
    EXPECT_EQ(s->mezPosunuKdoMaPristup, c.mez);
    if (c.mez == 0) {
      EXPECT_EQ(zasah(idy::OtevritPristup).nahore, c.radek);
      EXPECT_EQ(zasah(idy::ZrusitTrvalyNastaveni), (Obdelnik{26, c.zrusit, 434, c.zrusit + 46}));
      continue;
    }
    EXPECT_FALSE(registrovano(idy::ZrusitTrvalyNastaveni)) << "below the list's area";
    s->kresleniKolecko(-100);
    kresli();
    EXPECT_EQ(s->posunKdoMaPristup, c.mez);
    EXPECT_EQ(zasah(idy::ZrusitTrvalyNastaveni), (Obdelnik{26, c.zrusit - c.mez, 434, c.zrusit - c.mez + 46}));
    EXPECT_TRUE(registrovano(idy::KdoOdebrat(c.technici - 1)));
    EXPECT_TRUE(registrovano(idy::KdoPravo(4 * c.technici - 1)));
    EXPECT_FALSE(registrovano(idy::KdoOdebrat(0))) << "scrolled above the list's area";
  }
}

// Real fonts: a set chip is filled with the accent, an unset one is the card's white; the avatar is
// a dark circle.
using KdoMaPristupObraz = ObrazovkaNaObraze;
TEST_F(KdoMaPristupObraz, CipyAAvatar) {
  s->kresleniKdoMaPristupRadek("Jan Novák", "včera", false, 0b0001);
  kresli(obrazovka::KdoMaPristup, kresliKdoMaPristup);
  EXPECT_EQ(pixel(zasah(idy::KdoPravo(0)).vlevo + 8, 187), rgb(zakaznik::Akcent));
  EXPECT_EQ(pixel(zasah(idy::KdoPravo(1)).vlevo + 8, 187), rgb(zakaznik::Bila));
  EXPECT_EQ(pixel(56, 153), rgb(zakaznik::Inkoust));
}

}  // namespace
}  // namespace okno
