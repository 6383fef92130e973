/*
 * Checks how the console state fills its rows and what it derives from them: pages, filters,
 * choices, groups, summaries and card rows. The fixtures build machine records, the tests hand
 * them to the state and read the outcome back, while paging, line joining and durations are tested
 * as plain functions. Filter numbers are 1-based places in lists, so choices and groups are
 * prepared before machines are filtered. Many cases sit at a limit, such as 600 machines, 24
 * choices or 16 glyphs, and some set an old value first so that a reset can be seen.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "okno/stav/stav_test.hpp"

namespace okno {
namespace {

// Builds records that differ only in their ids, which is how the tests recognise a machine after a
// refill: stroje(5, 10) has ids 10..14.
struct Radky : SeStavem {
  std::vector<StrojProOkno> stroje(int n, int prvniId = 1) {
    std::vector<StrojProOkno> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[i].id = prvniId + i;
    return v;
  }
};

// The expected values stand in the order naStranku, stran, strana, od, pocet. 23 items by 10 have
// 3 pages, and the last starts at 20 with 3 items.
TEST(Strankovani, StrankaNikdyNedrziVicNezSeVykresli) {
  struct {
    int polozek, naStranku, strana, nejvic;
    Stranka ocekavana;
  } pripady[] = {
      {23, 10, 2, 100, {10, 3, 2, 20, 3}},  {23, 10, 7, 100, {10, 3, 2, 20, 3}},  // past the end: the last page
      {23, 10, -1, 100, {10, 3, 0, 0, 10}}, {0, 50, 0, 100, {50, 1, 0, 0, 0}},
      {40, 33, 0, 100, {10, 4, 0, 0, 10}},  // not a page size: 10
      {40, 20, 1, 15, {15, 3, 1, 15, 15}},  // tiles: 15 a page, machines 16..20 not skipped
      {40, 20, 2, 15, {15, 3, 2, 30, 10}},
  };
  for (auto& p : pripady) {
    const Stranka s = strankuj(p.polozek, p.naStranku, p.strana, p.nejvic);
    EXPECT_EQ(s.naStranku, p.ocekavana.naStranku);
    EXPECT_EQ(s.stran, p.ocekavana.stran);
    EXPECT_EQ(s.strana, p.ocekavana.strana);
    EXPECT_EQ(s.od, p.ocekavana.od);
    EXPECT_EQ(s.pocet, p.ocekavana.pocet) << p.polozek << "/" << p.naStranku << "/" << p.strana;
  }
  // Walking every tile page shows every machine once.
  int videno = 0;
  // `od` has to equal the sum of the pages before it, so a gap or an overlap between two pages
  // fails at the page where it starts.
  for (int st = 0; st < strankuj(47, 20, 0, DlazdicNaStranku).stran; ++st) {
    const Stranka s = strankuj(47, 20, st, DlazdicNaStranku);
    EXPECT_EQ(s.od, videno);
    videno += s.pocet;
  }
  EXPECT_EQ(videno, 47);
}

// A Text<128> keeps 127 units, so 200 letters are cut to 127, and 650 machines are cut to the 600
// rows.
TEST_F(Radky, NaplneniRadkuOrezePocetANechaStareRadky) {
  auto v = stroje(650);
  const std::string dlouhy(200, 'n');
  v[0].nazev = dlouhy;
  v[0].automatickyNahravat = true;
  s->kresleniNastavStrojeZ(v);
  EXPECT_EQ(s->pocetStroju, 600);
  EXPECT_EQ(s->stroje[0].nazev.jednotkyUtf16(), 127u);
  EXPECT_EQ(s->stroje[0].automatickyNahravat, 1);
  // Only rows 0..2 are written again, with ids 100..102. Row 3 keeps id 4 from the first fill, so
  // a reader that skipped the count would give out a machine no longer listed.
  s->kresleniNastavStrojeZ(stroje(3, 100));
  EXPECT_EQ(s->pocetStroju, 3);
  EXPECT_EQ(s->kresleniIdStroje(2), 102);
  EXPECT_EQ(s->kresleniIdStroje(3), 0);  // old row, not shown
  EXPECT_EQ(s->stroje[3].id, 4);

  // Ten tabs go into eight places; tab 2 is both the active one and the one marked `soubory`.
  std::vector<ZalozkaProOkno> z(10);
  z[2].soubory = true;
  s->kresleniZalozky(z, 2);
  EXPECT_EQ(s->kresleniPocetZalozek(), 8);
  EXPECT_TRUE(s->kresleniJeZalozkaSouboru());
  // The same records still hold a file tab at 2, so the false below comes from the active index 9
  // alone.
  s->kreslimVytrzene = true;
  s->kresleniZalozkyVytrzene(z, 9);
  EXPECT_FALSE(s->kresleniJeZalozkaSouboru());  // the detached window's active tab is out of range
}

TEST_F(Radky, KartaZustavaUSvehoStrojePoObnoveSeznamu) {
  s->kresleniNastavStrojeZ(stroje(5, 10));  // ids 10..14
  // Written straight into the row, as the records of stroje() carry no note; opening the card must
  // copy it.
  s->stroje[2].poznamka.nastav("pozn");
  s->kresleniOtevriStroj(3);  // id 12
  EXPECT_EQ(s->poznamkaKarty, "pozn");
  // Id 12 now has index 1, which is 2 for the 1-based vybranyStroj.
  s->kresleniNastavStrojeZ(stroje(5, 11));  // ids 11..15: id 12 is now row 1
  EXPECT_EQ(s->vybranyStroj, 2);
  EXPECT_EQ(s->kresleniVybranyStrojId(), 12);
  s->kresleniNastavStrojeZ(stroje(5, 20));  // gone: the card closes
  EXPECT_FALSE(s->kresleniJeVybranStroj());
  EXPECT_EQ(s->kresleniPrepniAutomatickeNahravani(), -1);

  // Editing is switched on first so that the reset by opening another card can be seen.
  s->kresleniUpravaPoznamky(true);
  s->kresleniOtevriStroj(9);  // above the count: opened, empty note, no id
  EXPECT_TRUE(s->poznamkaKarty.prazdny());
  EXPECT_FALSE(s->kresleniJeUpravaPoznamky());  // no typing into the new card's note yet
  EXPECT_EQ(s->kresleniVybranyStrojId(), 0);
}

// The line without a tab must not use up a place, so k0 comes first, and of the 20 choices that
// follow only 16 fit. The filter is set to 16, the last valid place, and the page to 4, to show
// which of them survives.
TEST_F(Radky, NabidkaStavu) {
  std::string text = "bez_tabulatoru\n";
  for (int i = 0; i < 20; ++i) text += "k" + std::to_string(i) + "\tStav " + std::to_string(i) + "\n";
  s->kresleniVyberStav(16);
  s->kresleniStrankaStroju(4);
  s->kresleniNabidkaStavu(text);
  EXPECT_EQ(s->pocetPolozekStavu, 16);
  EXPECT_EQ(s->polozkyStavu[0].klic, "k0");
  EXPECT_EQ(s->polozkyStavu[15].popisek, "Stav 15");
  EXPECT_EQ(s->filtrStavu, 16);  // not above the count
  EXPECT_EQ(s->strankaStroju, 0);
  // Two choices remain, so the filter of 16 points past the list and falls back to 0. The last
  // line has no newline and still counts.
  s->kresleniNabidkaStavu("a\tA\nb\tB");
  EXPECT_EQ(s->pocetPolozekStavu, 2);
  EXPECT_EQ(s->filtrStavu, 0);
  // The key and the label are cut each to its own field, 31 and 63 units.
  s->kresleniNabidkaStavu(std::string(40, 'x') + "\t" + std::string(70, 'y'));
  EXPECT_EQ(s->polozkyStavu[0].klic.jednotkyUtf16(), 31u);
  EXPECT_EQ(s->polozkyStavu[0].popisek.jednotkyUtf16(), 63u);
  s->kresleniNabidkaStavu(std::nullopt);
  EXPECT_EQ(s->pocetPolozekStavu, 0);
}

TEST_F(Radky, VolbyFiltruRelaciZRadku) {
  std::vector<RelaceProOkno> r(4);
  r[0].zakaznik = "A";
  r[1].zakaznik = "B";
  r[1].technik = "Eva";
  r[2].zakaznik = "A";
  r[3].zakaznik = "a";  // exact comparison: another choice
  s->kresleniNastavRelaceZ(r);
  s->kresleniStranaRelaci(3);
  // Nothing has been collected yet, so the pick itself gathers A, B and a from the rows and then
  // takes the second.
  s->kresleniVyberZakaznikaRelaci(2);
  ASSERT_EQ(s->pocetVolebZakaznikuRelaci, 3);
  EXPECT_EQ(s->volbyZakaznikuRelaci[0], "A");
  EXPECT_EQ(s->volbyZakaznikuRelaci[2], "a");
  // Three of the four sessions have no technician, and empty texts do not become choices.
  EXPECT_EQ(s->pocetVolebTechnikuRelaci, 1);
  EXPECT_EQ(s->kresleniFiltrZakaznikaRelace(), "B");
  EXPECT_EQ(s->kresleniKteraRelaceStrana(), 0);
  // 0 means no choice and 25 is past the list. Each round first sets B and page 3, so that both
  // the clearing and the return to the first page show.
  for (int n : {0, 25}) {
    s->kresleniVyberZakaznikaRelaci(2);
    s->kresleniStranaRelaci(3);
    s->kresleniVyberZakaznikaRelaci(n);
    EXPECT_TRUE(s->kresleniFiltrZakaznikaRelace().empty()) << n;
    EXPECT_EQ(s->kresleniKteraRelaceStrana(), 0) << n;
  }

  // Choices from the logic: never collected from the rows again.
  s->kresleniVolbyRelaciZacni();
  s->kresleniVolbaZakaznikaRelaci("");
  s->kresleniVolbaZakaznikaRelaci(std::nullopt);
  // The names are all equal, yet the list fills up to 24: choices handed over are not checked for
  // duplicates.
  for (int i = 0; i < 30; ++i) s->kresleniVolbaTechnikaRelaci(std::string(70, 't'));
  EXPECT_EQ(s->pocetVolebTechnikuRelaci, 24);
  EXPECT_EQ(s->volbyTechnikuRelaci[0].jednotkyUtf16(), 63u);
  // The rows still hold customers, so a count of 0 proves that collecting is off even when no
  // customer was handed over.
  s->kresleniSestavVolbyFiltru();
  EXPECT_EQ(s->pocetVolebZakaznikuRelaci, 0);
}

TEST_F(Radky, FiltryAStrankyRelaci) {
  s->kresleniStranaRelaci(3);
  s->kresleniNastavFiltrKonce(2);
  EXPECT_EQ(s->kresleniKteraRelaceStrana(), 0);  // every filter starts at the first page
  s->kresleniStranaRelaci(3);
  // 7 lies outside 0..3 and counts as no filter, but the page goes back to the first all the same.
  s->kresleniFiltrKdyNastav(7);
  EXPECT_EQ(s->filtrKdy, 0);
  EXPECT_EQ(s->kresleniKteraRelaceStrana(), 0);

  // From a clear state the toggle sets 3, and the next call finds that filter and clears it.
  s->kresleniZrusFiltryRelaci();
  EXPECT_EQ(s->kresleniPrepniVseRelaci(), 3);
  EXPECT_EQ(s->filtrKdy, 3);
  EXPECT_EQ(s->kresleniPrepniVseRelaci(), 0);
  EXPECT_EQ(s->filtrKdy, 0);
  // A search text alone counts as a filter, so the toggle clears it instead of setting 3.
  s->hledani.nastav("x");
  EXPECT_EQ(s->kresleniPrepniVseRelaci(), 0);
  EXPECT_TRUE(s->hledani.prazdny());

  // The number is taken from zacatekStranekStroju: 10 + 4 = 14, while 0 - 3 is held at 0.
  s->zacatekStranekStroju = 10;
  s->kresleniStrankaStrojuOd(4);
  EXPECT_EQ(s->kresleniKteraStrankaStroju(), 14);
  s->zacatekStranekStroju = 0;
  s->kresleniStrankaStrojuOd(-3);
  EXPECT_EQ(s->kresleniKteraStrankaStroju(), 0);

  // 30 is not an offered size, so the 10 stays.
  s->kresleniRelaceNaStrance(30);
  EXPECT_EQ(s->relaciNaStranku, 10);
  s->kresleniRelaceNaStrance(50);
  EXPECT_EQ(s->relaciNaStranku, 50);
  EXPECT_EQ(StavKresleni::kresleniRelaceNaStranceVolba(3), 100);
  EXPECT_EQ(StavKresleni::kresleniRelaceNaStranceVolba(4), 0);

  // kresleniSkupinaStroju sets both the open group and the filter to 5, and leaving the grouped
  // list must reset only the first of them.
  s->kresleniStrankaStroju(2);
  s->kresleniSkupinaStroju(5);
  s->kresleniZobrazeniStroju(false, true);
  EXPECT_EQ(s->otevrenaSkupina, 0);  // leaving the grouped list: the tab, not the filter
  EXPECT_EQ(s->filtrSkupiny, 5);
  EXPECT_EQ(s->kresleniKteraStrankaStroju(), 0);
}

TEST_F(Radky, RychleHledani) {
  EXPECT_FALSE(s->kresleniOtevriPrvniVysledek());
  s->kresleniNastavStrojeZ(stroje(3, 7));
  // Results are 0-based rows: row 1 of ids 7..9 is the machine with id 8.
  s->vysledkyHledani[0] = 1;
  s->pocetVysledku = 1;
  EXPECT_EQ(s->kresleniVysledekHledani(1), -1);
  EXPECT_TRUE(s->kresleniOtevriPrvniVysledek());
  EXPECT_EQ(s->kresleniVybranyStrojId(), 8);
  EXPECT_EQ(s->pocetVysledku, 0);
  EXPECT_TRUE(s->hledaniZavreno);
  // The card of machine 8 is still open here, so a result of -1 is seen to close it, although the
  // call returns true.
  s->vysledkyHledani[0] = -1;
  s->pocetVysledku = 1;
  EXPECT_TRUE(s->kresleniOtevriPrvniVysledek());
  EXPECT_FALSE(s->kresleniJeVybranStroj());
  EXPECT_TRUE(s->poznamkaKarty.prazdny());
}

// Each case lists the expected `druh` numbers in the order of the rows. The customer row (1) is
// missing only for one group in a narrow layout, and the technicians row (7) needs several groups,
// a wide layout and its own flag.
TEST_F(Radky, RadkyKartyPodlePriznaku) {
  StrojProOkno z;
  z.nazev = "PC";
  z.technici = "Eva";
  z.verze = "1.2";
  z.druhVerze = 2;
  z.stavText = "Dostupný";
  s->kresleniNastavStrojeZ(std::span(&z, 1));
  RadekKarty k[8];
  struct {
    bool jedna, siroke, technici, verze;
    std::vector<int> druhy;
  } pripady[] = {
      {false, false, false, false, {0, 2, 2, 1, 9}},
      {true, false, false, true, {0, 2, 2, 10, 9}},
      {false, true, true, true, {0, 2, 2, 1, 7, 10, 9}},
      {true, true, true, false, {0, 2, 2, 1, 9}},
  };
  for (auto& p : pripady) {
    const int n = s->kresleniRadkyKartyStroje(0, p.jedna, p.siroke, p.technici, p.verze, k);
    std::vector<int> druhy;
    for (int i = 0; i < n; ++i) druhy.push_back(k[i].druh);
    EXPECT_EQ(druhy, p.druhy);
  }
  // The record has no system, so its row shows the dash.
  EXPECT_EQ(k[1].text, "—");
  // Without the customer row the version moves up to index 3, and druhVerze 2 gives it the colour
  // Pozor.
  s->kresleniRadkyKartyStroje(0, true, false, false, true, k);
  EXPECT_EQ(k[3].barva, BarvaRadku::Pozor);
}

TEST_F(Radky, DetailTechnikyJenProSpravce) {
  StrojProOkno z;
  // The empty lines at both ends must not be counted: three names give the first one and "+2".
  z.technici = "\nEva\nJan\nPetr\n";
  s->kresleniNastavStrojeZ(std::span(&z, 1));
  RadekDetailu d[8];
  Text<256> buf;
  // Without the administrator flag there is no technicians row, so the state sits at index 5; with
  // it there are seven rows.
  EXPECT_EQ(s->kresleniRadkyDetailuStroje(0, d, buf), 6);
  EXPECT_EQ(d[5].popisek, "Stav");
  EXPECT_EQ(d[5].glyf, "○");
  s->kresleniSpravce(true);
  ASSERT_EQ(s->kresleniRadkyDetailuStroje(0, d, buf), 7);
  EXPECT_EQ(d[4].popisek, "Technici");
  EXPECT_EQ(d[4].hodnota, "Eva +2");
  // 253 letters, a newline and "y" make 255 units, which just fit the field, so the second line is
  // still there to be counted.
  s->stroje[0].technici.nastav(std::string(253, 'x') + "\ny");  // a long name is cut, the count stays
  s->kresleniRadkyDetailuStroje(0, d, buf);
  EXPECT_EQ(d[4].hodnota, std::string(95, 'x') + " +1");
  s->stroje[0].technici.vyprazdni();
  s->kresleniRadkyDetailuStroje(0, d, buf);
  EXPECT_EQ(d[4].hodnota, "—");
  EXPECT_TRUE(d[4].bezHodnoty);
  // A missing value is told by the mark, not by the dash: a value that is itself "—" is a value.
  s->stroje[0].system.nastav("—");
  s->kresleniRadkyDetailuStroje(0, d, buf);
  EXPECT_EQ(d[1].popisek, "OS");
  EXPECT_EQ(d[1].hodnota, "—");
  EXPECT_FALSE(d[1].bezHodnoty);
  EXPECT_TRUE(d[2].bezHodnoty);  // "Typ": none
}

// The long name and T1..T23 fill the 24 places, which puts T23 at number 24. The next name is
// refused, and numbers outside 1..24 give an empty text.
TEST_F(Radky, VolbyTechnikuStrojuDoDvacetiCtyr) {
  s->kresleniVolbaTechniku(std::string(100, 'j'));
  for (int i = 1; i < 24; ++i) EXPECT_TRUE(s->kresleniVolbaTechniku("T" + std::to_string(i)));
  EXPECT_FALSE(s->kresleniVolbaTechniku("navíc"));
  EXPECT_EQ(s->kresleniTechnikVolby(1), std::string(95, 'j'));
  EXPECT_EQ(s->kresleniTechnikVolby(24), "T23");
  for (int t : {0, 25, -1}) EXPECT_EQ(s->kresleniTechnikVolby(t), "") << t;
  s->kresleniVolbyTechnikuZacni();
  EXPECT_EQ(s->kresleniTechnikVolby(1), "");
}

TEST(SpojRadky, PrvniNeprazdneRadkyADalsiPocet) {
  const std::string dlouhy = std::string(94, 'x') + "éy\nz";  // 96 units: "y" is cut off
  struct {
    MoznyText text;
    int n;
    std::string spojene;
    int vynechano;
  } pripady[] = {
      {"a\n\nb\nc", 2, "a  b", 1}, {"\n\na\n", 3, "a", 0},
      {"a\nb", 0, "", 2},          {"", 2, "", 0},
      {std::nullopt, 2, "", 0},    {dlouhy, 2, std::string(94, 'x') + "é  z", 0},
  };
  for (const auto& p : pripady) {
    Text<256> cil;
    // Old text is put in first, so that a missing or empty input is seen to clear the buffer.
    cil.nastav("staré");
    EXPECT_EQ(kresleniSpojRadky(p.text, p.n, cil), p.vynechano) << p.text.value_or("(žádný)");
    EXPECT_EQ(cil.pohled(), p.spojene) << p.text.value_or("(žádný)");
  }
  Text<8> kratky;  // the buffer's end cuts the joined row
  // Seven units fit. The result is still 0, because it counts lines left out and not text lost at
  // the end of the buffer.
  EXPECT_EQ(kresleniSpojRadky("abcd\nefgh\nij", 3, kratky), 0);
  EXPECT_EQ(kratky.pohled(), "abcd  e");
}

// 3725 is 3600 + 2 * 60 + 5, and 7260 is 2 * 3600 + 60, so its seconds are left out. The last
// check cuts in the middle of the minutes.
TEST(Trvani, Texty) {
  struct {
    std::int64_t s;
    std::string text;
  } pripady[] = {{3725, "1h 2min 5s"}, {3600, "1h"}, {59, "59s"}, {61, "1min 1s"}, {0, ""}, {-5, ""},
                 {7260, "2h 1min"}};
  for (auto& p : pripady) EXPECT_EQ(kresleniTrvani(p.s), p.text) << p.s;
  EXPECT_EQ(kresleniTrvani(3725, 4), "1h 2");
}

// Machines of the group and filter tests: one row per record {name, computer, group, technicians,
// glyph, state key}.
struct Skupiny : SeStavem {
  struct S {
    std::string_view nazev, pocitac, zakaznik, technici, glyf, skupina;
  };
  // The state copies the texts while it is being filled, so the views in the list only have to
  // last for this call.
  void nastav(std::initializer_list<S> radky) {
    std::vector<StrojProOkno> v;
    for (const S& r : radky)
      v.push_back({.nazev = r.nazev,
                   .pocitac = r.pocitac,
                   .zakaznik = r.zakaznik,
                   .technici = r.technici,
                   .glyf = r.glyf,
                   .skupina = r.skupina});
    s->kresleniNastavStrojeZ(v);
  }
  std::vector<std::string> skupiny() {
    const SeznamSkupin sk = s->seberSkupiny();
    return {sk.skupiny.begin(), sk.skupiny.begin() + sk.pocet};
  }
  // Gives the 0-based rows that pass. The groups are collected anew for each call, as filtrSkupiny
  // is a place in that list.
  std::vector<int> vyhovuji(std::string_view otevrena = {}) {
    const SeznamSkupin sk = s->seberSkupiny();
    std::vector<int> v;
    for (int i = 0; i < s->pocetStroju; ++i)
      if (s->strojVyhovuje(i, otevrena, sk)) v.push_back(i);
    return v;
  }
};

TEST_F(Skupiny, SeznamPodleCestinyBezVelikostiPismen) {
  // The empty text and the second "beta" add no group, while "Alfa" and "alfa" differ in case and
  // stay two.
  nastav({{.zakaznik = "beta"}, {.zakaznik = "Alfa"}, {.zakaznik = ""}, {.zakaznik = "alfa"}, {.zakaznik = "beta"}});
  EXPECT_EQ(skupiny(), (std::vector<std::string>{"Alfa", "alfa", "beta"}));
  // In Czech "ch" is a letter of its own after "h", so cheb and chrudim come between Hradec and
  // Ivančice.
  nastav({{.zakaznik = "Ivančice"},
          {.zakaznik = "chrudim"},
          {.zakaznik = "Hradec"},
          {.zakaznik = "Čáslav"},
          {.zakaznik = "cheb"},
          {.zakaznik = "Brno"}});
  EXPECT_EQ(skupiny(), (std::vector<std::string>{"Brno", "Čáslav", "Hradec", "cheb", "chrudim", "Ivančice"}));
}

TEST_F(Skupiny, JenPrvnichDvacetCtyriASkupinaMimoSeznamNevyhovuje) {
  std::vector<std::string> jmena;
  // The names fall from Z29 to Z00, so the first 24 rows hold Z29..Z06, and sorting puts Z06
  // first.
  for (int i = 0; i < 30; ++i) jmena.push_back(fmt::format("Z{:02}", 29 - i));  // Z29, Z28, …
  std::vector<StrojProOkno> v(30);
  for (int i = 0; i < 30; ++i) v[i].zakaznik = jmena[i];
  s->kresleniNastavStrojeZ(v);
  const auto sk = skupiny();
  ASSERT_EQ(sk.size(), 24u);
  EXPECT_EQ(sk.front(), "Z06");
  EXPECT_EQ(sk.back(), "Z29");
  s->filtrSkupiny = 1;  // Z06
  // Row 23 has the name Z06, since 29 - 23 = 6.
  EXPECT_EQ(vyhovuji(), (std::vector<int>{23}));
  // No group has place 25, and the machines of the six groups left out have place 0, so none
  // passes.
  s->filtrSkupiny = 25;
  EXPECT_TRUE(vyhovuji().empty());
}

TEST_F(Skupiny, Filtry) {
  nastav({{"xAByz", "pc", "A", "Jan Novák\nEva", "●", "online"},
          {"Server", "lab-1", "B", "Jan", "◐", "v_relaci"},
          {"Řepa", "x", "A", "", "", "spi"},
          {"nic", "nic", "B", std::string_view("Jan Novák"), "", "online"}});
  // The key "online" appears as choices 1 and 3; machines with it belong to the first.
  s->kresleniNabidkaStavu("online\t● Online\nv_relaci\t◐ V relaci\nonline\t● Znovu");
  struct P {
    std::string_view jmeno;
    int stav = 0, skupina = 0, technik = 0;
    std::string_view hledani, otevrena;
    std::vector<int> ocekavane;
  } pripady[] = {
      {"bez filtru", 0, 0, 0, "", "", {0, 1, 2, 3}},
      {"hledání v názvu i počítači", 0, 0, 0, "ab", "", {0, 1}},
      {"hledání česky bez velikosti", 0, 0, 0, "ŘEP", "", {2}},
      {"stav", 1, 0, 0, "", "", {0, 3}},
      {"klíč sdílený dvěma volbami: jen první", 3, 0, 0, "", "", {}},
      {"stav mimo volby", 9, 0, 0, "", "", {}},
      {"skupina B", 0, 2, 0, "", "", {1, 3}},
      {"celé jméno technika, ne jeho začátek", 0, 0, 1, "", "", {0, 3}},
      {"technik Jan jen přesně", 0, 0, 3, "", "", {1}},
      {"otevřená skupina přesně", 0, 0, 0, "", "A", {0, 2}},
      {"otevřená skupina jinak psaná", 0, 0, 0, "", "a", {}},
  };
  for (const P& p : pripady) {
    // Technicians are numbered in the order they are met, so filter 1 is "Jan Novák" and filter 3
    // is "Jan"; neither may match the other.
    s->seberTechniky();  // Jan Novák, Eva, Jan
    s->filtrStavu = p.stav;
    s->filtrSkupiny = p.skupina;
    s->filtrTechnika = p.technik;
    s->hledani.nastav(p.hledani);
    EXPECT_EQ(vyhovuji(p.otevrena), p.ocekavane) << p.jmeno;
  }
}

// Row 0 gives choices 1 (T3) and 2 (the long name). Row 1 adds T0..T2 as 3..5, skips the known T3
// and goes on with T4 as 6, so T22 takes place 24.
TEST_F(Skupiny, VolbyTechnikuAJmenoDelsiNezVolba) {
  std::string dlouhe(120, 'd');
  std::string technici;
  for (int i = 0; i < 25; ++i) technici += fmt::format("T{}\n\n", i);
  const std::string prvni = "T3\n" + dlouhe, delsi = dlouhe + "x";
  std::vector<StrojProOkno> v(3);
  v[0].technici = prvni;  // the long name: choice 2
  v[1].technici = technici;
  v[2].technici = delsi;  // cut to the same 95 units
  s->kresleniNastavStrojeZ(v);
  s->seberTechniky();
  ASSERT_EQ(s->pocetVolebTechniku, 24);
  EXPECT_EQ(s->kresleniTechnikVolby(2), std::string(95, 'd'));
  EXPECT_EQ(s->kresleniTechnikVolby(3), "T0");
  EXPECT_EQ(s->kresleniTechnikVolby(24), "T22");  // T3 was met first; T23 and T24 do not fit
  // Choice 2 holds only 95 letters, yet it has to find both the name of 120 letters and the one of
  // 121.
  s->filtrTechnika = 2;
  const SeznamSkupin sk = s->seberSkupiny();
  EXPECT_TRUE(s->strojVyhovuje(0, {}, sk));
  EXPECT_FALSE(s->strojVyhovuje(1, {}, sk));
  EXPECT_TRUE(s->strojVyhovuje(2, {}, sk));
}

// Five of the six machines are in G. Machine d has no glyph and is counted under "○", and the
// technicians come from b, the first machine of G that has some.
TEST_F(Skupiny, SouhrnSkupiny) {
  nastav({{"a", "", "G", "", "●", "online"},
          {"b", "", "G", "Eva\nJan", "◐", "v_relaci"},
          {"c", "", "H", "Petr", "●", "online"},
          {"d", "", "G", "Olga", "", ""},
          {"e", "", "G", "", "●", "online"},
          {"f", "", "G", "", "⚠", ""}});
  s->kresleniNabidkaStavu("online\t● Online\nv_relaci\t◐ V relaci");
  const SeznamSkupin sk = s->seberSkupiny();
  SouhrnSkupiny g = s->shrnSkupinu("G", sk);
  EXPECT_EQ(g.stroju, 5);
  EXPECT_EQ(g.souhrn.pohled(), "● 2\n◐ 1\n○ 1\n⚠ 1");  // choices' glyphs first, then first met
  EXPECT_EQ(g.technici, "Eva\nJan");
  EXPECT_TRUE(g.vRelaci);
  // Machine b drops out as well, and with it the technicians and the session mark.
  s->hledani.nastav("a");  // only machine a of G passes
  g = s->shrnSkupinu("G", sk);
  EXPECT_EQ(g.stroju, 1);
  EXPECT_EQ(g.souhrn.pohled(), "● 1");
  EXPECT_EQ(g.technici, "");
  EXPECT_FALSE(g.vRelaci);
}

TEST_F(Skupiny, SouhrnNejvysSestnactZnakuAOrezany) {
  std::vector<std::string> znaky;
  for (int i = 0; i < 17; ++i) znaky.push_back(std::string(2, static_cast<char>('A' + i)));
  std::vector<StrojProOkno> v(17);
  for (int i = 0; i < 17; ++i) v[i] = {.zakaznik = "G", .glyf = znaky[i]};
  s->kresleniNastavStrojeZ(v);
  // The label starts with the 17th glyph; if that glyph were counted, its choice would move it to
  // the front of the summary.
  s->kresleniNabidkaStavu("q\tQQ první volba");  // would put a counted QQ first
  // The summary holds 63 units: twelve glyphs with count and newline take 60, and "MM " fills the
  // rest. The number of machines is not affected by either limit.
  const SouhrnSkupiny g = s->shrnSkupinu("G", s->seberSkupiny());
  EXPECT_EQ(g.stroju, 17);
  // "AA 1" … "PP 1" would take 79 units; QQ, the 17th glyph, is not counted at all.
  EXPECT_EQ(g.souhrn.pohled(), "AA 1\nBB 1\nCC 1\nDD 1\nEE 1\nFF 1\nGG 1\nHH 1\nII 1\nJJ 1\nKK 1\nLL 1\nMM ");
}

// The search ignores case, so "Čer" is found in "ČERNÁ", but not accents, so "Cerna" does not
// match.
TEST_F(Skupiny, HledaniVTextu) {
  EXPECT_TRUE(s->obsahujeHledani(std::nullopt));  // no search: everything
  s->hledani.nastav("Čer");
  EXPECT_FALSE(s->obsahujeHledani(std::nullopt));
  EXPECT_TRUE(s->obsahujeHledani("Prodejna ČERNÁ"));
  EXPECT_FALSE(s->obsahujeHledani("Cerna"));
}

}  // namespace
}  // namespace okno
