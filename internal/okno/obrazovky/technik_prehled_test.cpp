// The overview: when "Připojit" is ready, the code card's caption, the own-number card at the
// width breakpoint, the recently used rows and the empty states.
#include <gtest/gtest.h>

#include "okno/obrazovky/technik_test.hpp"

namespace okno {
namespace {

void cislice(StavKresleni& s, int n) {
  s.cislo.cislice.fill(0);
  for (int i = 0; i < n; ++i) s.cislo.cislice[static_cast<std::size_t>(i)] = static_cast<char>('1' + i % 9);
}

// Ready only with ten digits and the portal answering; otherwise dim, without an id, with a tooltip
// that says why. W = 1280: C = 992, the code card ends at X1 = L + C − 336 = 924.
TEST_F(SKonzoli, PripojitJenSDesetiCisliciAPortalem) {
  struct Pripad {
    int cislic;
    bool portal;
    const char* bublina;  // nullptr: ready
  };
  const Pripad pripady[] = {
      {9, true, "Nejdřív opište celé desetimístné číslo."},
      {0, false, "Portál se neozývá, číslo teď nejde ověřit."},
      {10, false, "Portál se neozývá, číslo teď nejde ověřit."},
      {10, true, nullptr},
  };
  const Obdelnik tlacitko{924 - 148, 146, 924 - 20, 190};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.cislic);
    cislice(*s, c.cislic);
    s->portalDostupny = c.portal;
    nakresli();
    EXPECT_EQ(registrovano(idy::PripojitKodem), c.bublina == nullptr);
    if (c.bublina == nullptr) { EXPECT_EQ(slot(idy::PripojitKodem), tlacitko); }
    int bublin = 0;
    for (int i = 0; i < z.bublin; ++i)
      if (z.bubliny[i].obdelnik == tlacitko) {
        ++bublin;
        EXPECT_EQ(z.bubliny[i].text.pohled(), c.bublina ? c.bublina : "");
      }
    EXPECT_EQ(bublin, c.bublina ? 1 : 0);
    const auto* popisek = p.najdiText("Připojit");
    ASSERT_NE(popisek, nullptr);
    EXPECT_EQ(popisek->barva, rgb(c.bublina ? 0x8FA3BC : 0xFFFFFF));
  }
}

// A warning wins over the status; a status reported as a failure is orange, any other grey,
// whatever its text begins with.
TEST_F(SKonzoli, PopisekKartyKodu) {
  struct Pripad {
    const char* varovani;
    const char* stav;
    bool selhani;
    const char* text;
    std::uint32_t barva;
  };
  const Pripad pripady[] = {
      {"", "", false, "ZÁKAZNÍK VÁM NADIKTOVAL KÓD", 0x6B7C92},
      {"Ve schránce není kód", "Ověřuji…", true, "⚠ Ve schránce není kód", 0xF0913C},
      {"", "✗ Číslo neplatí", true, "✗ Číslo neplatí", 0xF0913C},
      {"", "Číslo neplatí", true, "Číslo neplatí", 0xF0913C},
      {"", "✗ tak se jmenuje stroj", false, "✗ tak se jmenuje stroj", 0x8494A8},
      {"", "Ověřuji číslo…", false, "Ověřuji číslo…", 0x8494A8},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.text);
    s->cislo.zprava.nastav(c.varovani);
    s->kresleniCisloNastavStav(c.stav, c.selhani);
    nakresli();
    const auto* t = p.najdiText(c.text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->barva, rgb(c.barva));
    EXPECT_EQ(t->obd, (platno::Obd{268 + 20, 130, 924 - 20, 148}));
  }
}

// At a content width of 945 the own number stands beside the code card; at 944 it moves below it
// and everything under it moves down to G = 304. Without an own number G is 236.
TEST_F(SKonzoli, VlastniCisloVedleNeboPod) {
  struct Pripad {
    float w;  // S = 200 below 1280, so C = w − 240
    const char* cislo;
    Obdelnik kopirovat;
    float g;
  };
  const Pripad pripady[] = {
      {1185, "123 456 789", {1165 - 106, 170, 1165 - 20, 202}, 236},
      {1184, "123 456 789", {1164 - 106, 246, 1164 - 20, 278}, 304},
      {1184, "", {}, 236},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.w);
    s->kresleniKod(c.cislo);
    nakresli(c.w, 900);
    EXPECT_EQ(slot(idy::KopirovatVlastniCislo), c.kopirovat);
    const auto* nadpis = p.najdiText("Naposledy");
    ASSERT_NE(nadpis, nullptr);
    EXPECT_EQ(nadpis->obd.t, c.g + 92);
    EXPECT_EQ(nakresleno("MOJE ČÍSLO"), *c.cislo != 0);
  }
}

// Ids of no row, repeated rows and 0 are skipped; more than 8 found rows are cut to 8.
TEST(PosledniRadky, PoradiBezOpakovaniANejvicOsm) {
  struct Pripad {
    const char* jmeno;
    std::vector<std::int32_t> idy;
    std::vector<int> radky;
  };
  const Pripad pripady[] = {
      {"pořadí ids", {30, 10}, {2, 0}},
      {"opakované, nula, neznámé", {20, 0, 20, 99, 10}, {1, 0}},
      {"dvanáct ids, osm řádků", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"stejné id dvou strojů: první řádek", {70}, {6}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    zaklad::FalesneHodiny hodiny;
    StavKresleni s(hodiny);
    std::vector<StrojProOkno> z;
    for (int id : {10, 20, 30, 40, 50, 60, 70, 80, 90, 70}) z.push_back({.id = id});
    s.kresleniNastavStrojeZ(z);
    s.kresleniPosledniStroje(c.idy.data(), static_cast<int>(c.idy.size()));
    std::array<int, MaxPoslednichRadku> radky{};
    const int n = posledniRadky(s, radky);
    EXPECT_EQ(std::vector<int>(radky.begin(), radky.begin() + n), c.radky);
  }
}

// Without recent machines: the panel's text depends on whether there are machines at all, and no
// subtitle follows "Naposledy".
TEST_F(SKonzoli, PrazdnePosledni) {
  nakresli();
  EXPECT_TRUE(
      nakresleno("Zatím žádné bezobslužné stroje.\nTrvalý přístup si zapne zákazník sám — pošlete mu pozvánku."));
  stroje({{"A", "", "", 5}});
  std::int32_t neznamy = 6;
  s->kresleniPosledniStroje(&neznamy, 1);
  nakresli();
  EXPECT_TRUE(nakresleno("Zatím jste u žádného stroje nebyli.\nCelý seznam je v sekci Stroje."));
  EXPECT_FALSE(nakresleno("stroje, u kterých jste byli"));
  std::int32_t znamy = 5;
  s->kresleniPosledniStroje(&znamy, 1);
  nakresli();
  EXPECT_TRUE(nakresleno("stroje, u kterých jste byli"));
  s->seznamSkupin = true;
  nakresli();
  EXPECT_TRUE(nakresleno("skupiny, u kterých jste byli"));
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// Recent groups: the customers of the recent rows in their order, each once, none for a machine
// without a customer, none for a customer beyond the 24 listed groups; the group views get their
// places in the whole list, so their ids are those of the machines section.
TEST_F(SKonzoli, PosledniSkupiny) {
  std::vector<Stroj> radky{
      {"B1", "", "Beta", 1}, {"X", "", "", 2}, {"A1", "", "Alfa", 3}, {"B2", "", "Beta", 4}, {"G", "", "Gama", 5}};
  for (int i = 0; i < 24; ++i)
    radky.push_back({"S", "", "Skupina " + std::string(1, static_cast<char>('a' + i)), 100 + i});
  radky.push_back({"Z", "", "Žirafa", 200});  // the 25th group: not listed
  stroje(radky);
  const std::int32_t posledni[] = {4, 2, 200, 3, 1};
  s->kresleniPosledniStroje(posledni, 5);
  std::array<int, MaxPoslednichRadku> r{};
  const int n = posledniRadky(*s, r);
  std::array<int, MaxSkupinStroju> mista{};
  const SeznamSkupin skupiny = s->seberSkupiny();
  ASSERT_EQ(skupiny.pocet, 24);
  const int m = posledniSkupiny(skupiny, *s, {r.data(), static_cast<std::size_t>(n)}, mista);
  ASSERT_EQ(m, 2);
  EXPECT_EQ(skupiny[mista[0]], "Beta");
  EXPECT_EQ(skupiny[mista[1]], "Alfa");

  s->seznamSkupin = true;
  nakresli();
  EXPECT_TRUE(nakresleno("skupiny, u kterých jste byli"));
  for (int misto = 0; misto < 23; ++misto)
    EXPECT_EQ(registrovano(idy::idSkupiny(misto)), misto == mista[0] || misto == mista[1]) << skupiny[misto];
}

}  // namespace
}  // namespace okno
