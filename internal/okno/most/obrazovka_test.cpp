/*
 * Checks the screen functions against the recording window that SOknem provides: a test calls a
 * function, then reads back which messages arrived, in which order and with which values. What the
 * functions ask of the window (whether it exists, the chosen filters) is set directly on `s.okno`.
 * Waiting and animation run on FalesneHodiny, so a test moves time by itself, but first waits
 * until the other task sleeps on that clock. The installed window and the files-view handlers
 * outlive a single call, so tests set them to null where they need or must leave an empty state.
 */
#include "okno/most/obrazovka.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "okno/most/okno_test.hpp"
#include "okno/most/otazky.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace {

using namespace okno;
using okno::zkouska::SOknem;

// With no window the defaults come back: the page is 1, not 0, because DotazRelaci starts there,
// and the wait for opening ends at once although it was given five real seconds. The questions
// from otazky.hpp answer 0 and false in the same way.
TEST(BezOkna, NicNedelajiANulyVraceji) {
  NastavNativniOkno(nullptr);
  Stav("x");
  NastavStroje({Stroj{}});
  EXPECT_FALSE(HlavniOknoVidet());
  EXPECT_EQ(PopisovacOkna(), 0u);
  EXPECT_EQ(JeZvukRelace(), 0);
  const ObdelnikOkna m = MistoProRelaci();
  EXPECT_EQ(m.sirka + m.vyska + m.x + m.y, 0);
  EXPECT_TRUE(PockejNaOtevreni(std::chrono::seconds(5)));
  EXPECT_EQ(VyberRelaci().Stranka, 1);
  UkazNacitani("a", "b")();  // a function that does nothing
  EXPECT_EQ(ZeptejSeNaPozvani("Eva", "", ""), 0);
  EXPECT_FALSE(ZeptejNaNahravani("Eva", false, [](int) {}));
}

// The query counter runs through the whole test: one query for the zero wait, then one at the
// start of the second wait and one after each 10 ms step, four in total.
TEST(PockejNaOtevreni, SNulouSeZeptaPraveJednou) {
  SOknem s;
  zaklad::FalesneHodiny hodiny;
  s.okno->existujeOkno = false;
  EXPECT_FALSE(PockejNaOtevreni(zaklad::Trvani::zero(), hodiny));
  EXPECT_EQ(s.okno->dotazuNaExistenci, 1);

  // Asks every 10 ms until the window is there.
  std::atomic<bool> hotovo{false}, vysledek{false};
  // Declared after the two atomics it writes, so it is joined before they are destroyed.
  std::jthread cekajici([&] {
    vysledek = PockejNaOtevreni(std::chrono::seconds(1), hodiny);
    hotovo = true;
  });
  ASSERT_TRUE(testy::pockej([&] { return s.okno->dotazuNaExistenci == 2; }));
  // The waiter must already sleep on the fake clock before time moves; a step made earlier would
  // not count towards its 10 ms and the next query would not come.
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(std::chrono::milliseconds(10));
  ASSERT_TRUE(testy::pockej([&] { return s.okno->dotazuNaExistenci == 3; }));
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  // Set while the waiter sleeps, so the third query still saw no window and exactly the fourth
  // finds it.
  s.okno->existujeOkno = true;
  hodiny.posun(std::chrono::milliseconds(10));
  ASSERT_TRUE(testy::pockej([&] { return hotovo.load(); }));
  EXPECT_TRUE(vysledek);
  EXPECT_EQ(s.okno->dotazuNaExistenci, 4);
}

// The animation's steps are numbered from 1, one per 120 ms, and ending it twice sends a single
// KonecNacitani.
TEST(Nacitani, KrokyOdJednePakJedenNavrat) {
  SOknem s;
  zaklad::FalesneHodiny hodiny;
  auto zavri = UkazNacitani("Načítám", "chvilku", hodiny);
  ASSERT_EQ(s.okno->jen<zpravy::Nacitani>().size(), 1u);
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(std::chrono::milliseconds(120));
  ASSERT_TRUE(s.okno->pockejNa<zpravy::KrokNacitani>(1));
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(std::chrono::milliseconds(120));
  ASSERT_TRUE(s.okno->pockejNa<zpravy::KrokNacitani>(2));
  zavri();
  zavri();
  // Once nobody sleeps on the clock the animation has stopped. The 240 ms that follow would be
  // worth two more steps if it were still running, so the count staying at 2 proves the end.
  ASSERT_TRUE(testy::pockej([&] { return zaklad::spicich(hodiny) == 0; }));
  hodiny.posun(std::chrono::milliseconds(240));
  const auto kroky = s.okno->jen<zpravy::KrokNacitani>();
  ASSERT_EQ(kroky.size(), 2u);
  EXPECT_EQ(kroky[0].krok, 1);
  EXPECT_EQ(kroky[1].krok, 2);
  EXPECT_EQ(s.okno->jen<zpravy::KonecNacitani>().size(), 1u);
}

TEST(Zakaznik, PristupAKdoHoMa) {
  SOknem s;
  UkazPristup({});
  ASSERT_EQ(s.okno->jen<zpravy::UkazPristup>().size(), 1u);  // empties and shows even with no rights
  s.okno->vymaz();
  // The mode has to arrive before the rights, so that it is already set when the window shows
  // them.
  UkazPristupProZapnuti({Pravo{"obraz", "Obraz", "", true, true}});
  auto z = s.okno->zpravy();
  ASSERT_EQ(z.size(), 2u);
  EXPECT_TRUE(std::get<zpravy::RezimPristupu>(z[0]).proZapnuti);
  EXPECT_EQ(std::get<zpravy::UkazPristup>(z[1]).prava.at(0).Klic, "obraz");

  UkazKdoMaPristup("A", "B", {PristupTechnik{"Eva", "včera", false, {true, false, true}}});
  const auto kdo = s.okno->jen<zpravy::KdoMaPristup>();
  ASSERT_EQ(kdo.size(), 1u);
  // The rights travel as a bit mask, the first one in the lowest bit: {true, false, true} gives 1
  // + 4 = 5.
  EXPECT_EQ(kdo[0].technici.at(0).prava, 5u);

  // 3660 seconds are written as 1 h 1 min, and the count 2 takes the Czech plural "soubory".
  UkazSouhrnRelace(SouhrnRelace{"Eva", 3660, 2, 1});
  const auto souhrn = s.okno->jen<zpravy::SouhrnRelace>();
  ASSERT_EQ(souhrn.size(), 1u);
  EXPECT_EQ(souhrn[0].nadpis, "Sezení jste ukončili");
  EXPECT_EQ(souhrn[0].veta, "Eva · 1 h 1 min · 2 soubory");
}

// The nine menu entries go out before the rows even when there are no machines.
TEST(Konzole, StrojeNejdrivNabidkaStavu) {
  SOknem s;
  NastavStroje({});
  auto z = s.okno->zpravy();
  ASSERT_EQ(z.size(), 2u);
  const auto& nabidka = std::get<zpravy::NabidkaStavu>(z[0]).polozky;
  ASSERT_EQ(nabidka.size(), 9u);
  EXPECT_EQ(nabidka[0].Klic, "v_relaci");
  EXPECT_EQ(nabidka[8].Stitek, "○ neozval se");
  EXPECT_TRUE(std::get<zpravy::Stroje>(z[1]).stroje.empty());
}

TEST(Konzole, StrankaRelaciAJejiDotaz) {
  SOknem s;
  NastavStrankuRelaci({}, 0, {}, {});
  auto z = s.okno->zpravy();
  ASSERT_EQ(z.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<zpravy::Relace>(z[0]));
  EXPECT_TRUE(std::holds_alternative<zpravy::VolbyFiltru>(z[1]));  // supplied even when both are empty
  EXPECT_EQ(std::get<zpravy::CelkemRelaci>(z[2]).celkem, 0);
  EXPECT_FALSE(std::get<zpravy::CelkemRelaci>(z[2]).nejaka);

  struct Pripad {
    int stranka, naStranku, kdy, konec;
    int cekStranka, cekNaStranku;
    const char *cekKdy, *cekKonec;
  };
  // The window counts pages from 0 and the query from 1, so 4 becomes 5. A page size that is not
  // offered (33) falls back to 10, and a choice past the end of its list (`kdy` 4, `konec` 5)
  // becomes an empty string.
  const Pripad pripady[] = {
      {0, 20, 2, 3, 1, 20, "30", "bez_odezvy"},
      {4, 33, 0, 5, 5, 10, "7", ""},
      {1, 100, 4, 0, 2, 100, "", ""},
      {0, 50, 1, 4, 1, 50, "dnes", "probiha"},
  };
  for (const auto& p : pripady) {
    s.okno->volby.stranka = p.stranka;
    s.okno->volby.naStranku = p.naStranku;
    s.okno->volby.kdy = p.kdy;
    s.okno->volby.konec = p.konec;
    const DotazRelaci d = VyberRelaci();
    EXPECT_EQ(d.Stranka, p.cekStranka);
    EXPECT_EQ(d.NaStranku, p.cekNaStranku);
    EXPECT_EQ(d.Kdy, p.cekKdy);
    EXPECT_EQ(d.Konec, p.cekKonec);
  }
  s.okno->volby.zakaznik = u"Pekárna Dvořák";
  s.okno->volby.hledani.fill('a');  // no terminating zero: all 256 bytes
  DotazRelaci d = VyberRelaci();
  EXPECT_EQ(d.Zakaznik, "Pekárna Dvořák");
  EXPECT_EQ(d.Hledani, std::string(256, 'a'));
  // The rest of the array still holds 'a', so the text must end at the first zero: three
  // characters remain.
  s.okno->volby.hledani[3] = '\0';
  EXPECT_EQ(VyberRelaci().Hledani, "aaa");

  EXPECT_EQ(PocetNaStrance(2), 50);
  EXPECT_EQ(PocetNaStrance(4), 0);
  EXPECT_EQ(PocetNaStrance(-1), 0);
}

// An unknown key sends no message. `nahravani` tells the two known keys apart, and `zamceno` is
// the opposite of `smiZmenit`.
TEST(Konzole, VolbaOrganizace) {
  SOknem s;
  NastavVolbuOrganizace("neco_jineho", true, "firma", true);
  EXPECT_TRUE(s.okno->zpravy().empty());
  NastavVolbuOrganizace("soubory_vsude", true, "firma", false);
  NastavVolbuOrganizace("nahravani_vsude", false, "", true);
  const auto v = s.okno->jen<zpravy::VolbaOrganizace>();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FALSE(v[0].nahravani);
  EXPECT_TRUE(v[0].zamceno);
  EXPECT_EQ(v[0].puvod, "firma");
  EXPECT_TRUE(v[1].nahravani);
  EXPECT_FALSE(v[1].zamceno);
}

// The fraction is cut, not rounded: 0.9995 gives 999, so 1000 appears only for a finished
// transfer. A negative fraction becomes -1, which keeps "unknown" apart from 0.
TEST(Soubory, PrenosVPromilich) {
  SOknem s;
  for (double z : {0.9995, 1.0, -0.5, 0.0}) Prenos("a", "b", z);
  const auto p = s.okno->jen<zpravy::Prenos>();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].promile, 999);
  EXPECT_EQ(p[1].promile, 1000);
  EXPECT_EQ(p[2].promile, -1);
  EXPECT_EQ(p[3].promile, 0);
}

// A name goes as on disk, its separators and backslashes escaped; the other fields lose theirs.
TEST(Soubory, RadkyPaneluBezOddelovacuVPolich) {
  EXPECT_EQ(RadkyPanelu({}), "");
  // Lines are joined by LF with none after the last. The byte 0xFF passes through unchanged, the
  // folder's empty size leaves two TABs side by side, and separators in the size and date turn
  // into spaces.
  EXPECT_EQ(RadkyPanelu({{"a\tb\\", false, "1\tkB", "dnes"}, {"slož\nka\r\xff", true, "", "vče\nra"}}),
            "s\ta\\tb\\\\\t1 kB\tdnes\na\tslož\\nka\\r\xff\t\tvče ra");
}

TEST(Soubory, OtevreniAZavreniVolajiObsluhyNaVolajicimVlakne) {
  SOknem s;
  PriZalozceSouboru(nullptr, nullptr);
  OtevriSoubory("PC-1");  // still opens without a handler
  EXPECT_EQ(s.okno->jen<zpravy::OtevriSoubory>().at(0).stroj, "PC-1");

  std::string otevreno;
  std::thread::id vlakno;
  bool zavreno = false;
  PriZalozceSouboru(
      [&](std::string stroj) {
        otevreno = stroj;
        vlakno = std::this_thread::get_id();
      },
      [&] { zavreno = true; });
  OtevriSoubory("PC-2");
  ZavriSoubory();
  EXPECT_EQ(otevreno, "PC-2");
  // No waiting is needed before these checks: the handlers have run on this thread by the time the
  // calls return.
  EXPECT_EQ(vlakno, std::this_thread::get_id());
  EXPECT_TRUE(zavreno);
  EXPECT_EQ(s.okno->jen<zpravy::ZavriSoubory>().size(), 1u);
  // The handlers hold references to this test's local variables, so they must be removed before
  // those go out of scope.
  PriZalozceSouboru(nullptr, nullptr);
}

TEST(Relace, OdchodVytrzeniAZalozky) {
  // Both conditions are needed: the right to end the session and at least one colleague who stays.
  EXPECT_FALSE(ChceDialogPriOdchodu(true, 0));
  EXPECT_FALSE(ChceDialogPriOdchodu(false, 2));
  EXPECT_TRUE(ChceDialogPriOdchodu(true, 2));

  SOknem s;
  VytrzenaRelace("PC", true, false, 0, zaklad::Cas{});
  const auto v = s.okno->jen<zpravy::VytrzenaRelace>().at(0);
  // A default time is sent as 0. With no colleagues the message offers ending and not leaving,
  // even though `smimUkoncit` is false here.
  EXPECT_EQ(v.odKdy, 0);
  EXPECT_TRUE(v.maUkoncit);
  EXPECT_FALSE(v.maOdejit);

  NastavZalozky({PolozkaZalozky{}}, 0);
  auto z = s.okno->zpravy();
  // The list was not cleared, so z[0] is still the message of VytrzenaRelace; the tabs and the
  // UmistiPilulku after them are the two new ones.
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(std::get<zpravy::Zalozky>(z[1]).zalozky.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<zpravy::UmistiPilulku>(z[2]));
}

}  // namespace
