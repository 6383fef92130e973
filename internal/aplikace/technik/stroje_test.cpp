/*
 * Checks the obstacle texts, the display rows and the change fingerprint on portal records built
 * by hand, without a window or a portal. The row tests go through radekStroje directly, and the
 * fingerprint test runs the whole path from records through rows to the hash and the slot.
 * Expected texts are compared literally, so rewording one in the code means changing it here as
 * well.
 */
#include "aplikace/technik/stroje.hpp"

#include <gtest/gtest.h>

#include "aplikace/technik/prehled.hpp"

namespace aplikace {
namespace {

TEST(Stroje, PrekazkyProTechnika) {
  EXPECT_EQ(prekazkyProTechnika({}), "");
  // A known key is translated, an unknown one passes through unchanged, and one warning sign
  // covers both.
  EXPECT_EQ(prekazkyProTechnika({"zamcena_obrazovka", "novy_duvod"}),
            "⚠ počítač je zamčený — poproste zákazníka, ať se přihlásí; novy_duvod");
  EXPECT_EQ(prekazkyProTechnika({"ovladani_pocitace"}),
            "⚠ zákazník nemá povolené ovládání — uvidíš obraz, ale nic neproklikneš");
}

TEST(Stroje, PopisRadku) {
  // Each case pairs the input flags and reason with the expected text and the expected outdated
  // mark. The fourth one shows the two parting: the text says an update is running, while the mark
  // stays false.
  const struct {
    bool dostupny, zastaraly, aktualizujeSe;
    const char* procNe;
    const char* popis;
    bool oznacenZastaraly;
  } pripady[] = {
      {true, false, false, "", "online", false},
      {false, false, false, "", "vypnutý nebo bez sítě", false},
      {false, false, false, "uspaný", "uspaný", false},
      {false, true, true, "uspaný", "uspaný · aktualizuje se", false},
      {true, true, false, "", "online · starší verze", true},
  };
  for (const auto& p : pripady) {
    portal::Stroj s;
    s.Dostupny = p.dostupny;
    s.Zastaraly = p.zastaraly;
    s.AktualizujeSe = p.aktualizujeSe;
    s.ProcNe = p.procNe;
    const auto r = radekStroje(s, false, {}, {});
    EXPECT_EQ(r.Popis, p.popis);
    EXPECT_EQ(r.Zastaraly, p.oznacenZastaraly) << p.popis;
  }
}

// The expected "od 09:15" depends on the local time zone, so the process is set to UTC before any
// time is formatted.
TEST(Stroje, RadekPrevezmeStrojACiziRelaci) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  portal::Stroj s;
  s.Id = 42;
  s.Nazev = "Účetní";
  s.TypNazev = "notebook";
  s.Nabehl = "2026-03-10T06:00:00Z";
  s.Prihlasen = "";
  s.Relace = portal::RelaceStroje{.Technik = "Petr", .Moje = false, .Od = "2026-03-10T09:15:00Z", .SmimUkoncit = false};
  const auto ted = cas("2026-03-10T10:00:00Z");
  auto r = radekStroje(s, true, ted, ted);
  EXPECT_EQ(r.Id, 42);
  EXPECT_EQ(r.Typ, "notebook");
  EXPECT_EQ(r.Nabehl, cas("2026-03-10T06:00:00Z"));
  EXPECT_TRUE(r.PrihlasenZname);  // the field came, empty: nobody logged on
  EXPECT_EQ(r.CiziTechnik, "Petr");
  EXPECT_EQ(r.CiziOd, "od 09:15");
  EXPECT_TRUE(r.Bezi);
  EXPECT_EQ(r.Probouzim, ted);

  s.Prihlasen.reset();
  s.Relace->Moje = true;
  // Text that is not a time must give the zero time instead of failing the row.
  s.Nabehl = "nevím";
  r = radekStroje(s, false, {}, ted);
  EXPECT_FALSE(r.PrihlasenZname);
  EXPECT_EQ(r.CiziTechnik, "");
  EXPECT_EQ(r.CiziOd, "");
  EXPECT_EQ(r.Nabehl, zaklad::Cas{});
}

TEST(Stroje, OtiskHlidaJenViditelneSloupce) {
  std::vector<portal::Stroj> stroje(2);
  stroje[0].Id = 1;
  stroje[0].Nazev = "A";
  stroje[1].Id = 2;
  stroje[1].Nazev = "B";
  stroje[1].Dostupny = true;
  Otisky otisky;
  // Machine 2 counts as running. The lambda reads stroje anew at each call, so the edits below
  // reach the hash.
  const auto otisk = [&] { return otiskStroju(radkyStroju(stroje, {2}, {})); };
  EXPECT_TRUE(otisky.zmenilSe(Otisky::Stroje, otisk()));
  EXPECT_FALSE(otisky.zmenilSe(Otisky::Stroje, otisk()));
  stroje[0].Poznamka = "nová poznámka";
  stroje[1].Verze = "2.0";
  EXPECT_FALSE(otisky.zmenilSe(Otisky::Stroje, otisk()));
  EXPECT_TRUE(otisky.zmenilSe(Otisky::Uvod, otisk()));  // slots are separate

  // Each change is made on a copy, so the cases do not add up and are all compared with the same
  // unchanged list.
  const auto zmena = [&](auto uprav) {
    auto kopie = stroje;
    uprav(kopie);
    return otiskStroju(radkyStroju(kopie, {2}, {})) != otisk();
  };
  EXPECT_TRUE(zmena([](auto& v) { v[0].Zakaznik = "Novák"; }));
  EXPECT_TRUE(zmena([](auto& v) { v[1].Dostupny = false; }));
  EXPECT_TRUE(zmena([](auto& v) {
    v[0].Id = 2;
    v[1].Id = 1;
  }));  // running moves to the other row
  // The rows keep their contents here; the changed order alone must alter the hash.
  EXPECT_TRUE(zmena([](auto& v) { std::swap(v[0], v[1]); }));
}

}  // namespace
}  // namespace aplikace
