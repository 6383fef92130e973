/*
 * Checks the list texts for machines and sessions against fixed moments, so no result depends on
 * when the tests run. The larger tests are tables: each row holds an input record with only the
 * relevant fields set and the expected output, and a loop compares them, printing the row's name
 * or text on failure. Tests that set the Prague zone do so before any call that could format local
 * time. Values that do not fit a table, such as the login warning or the reduced opacity, are
 * checked separately after the loop.
 */
#include "okno/most/popisy.hpp"

#include <gtest/gtest.h>

#include "okno/most/zaznamy.hpp"
#include "testy/prostredi.hpp"

namespace {

using namespace okno;
using namespace std::chrono;

// Inputs are given in UTC while the expected texts are local, so a missing or wrong zone
// conversion shows up as a wrong hour.
zaklad::Cas utc(int r, unsigned m, unsigned d, int h, int min, int s = 0) {
  return zaklad::Cas{sys_days{year{r} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s}};
}

TEST(Naposledy, RelativniCasVMistnimPasmuIPresZmenuCasu) {
  testy::Pasmo praha("Europe/Prague");
  struct Pripad {
    zaklad::Cas kdy, ted;
    const char* text;
  };
  const zaklad::Cas ted = utc(2026, 1, 15, 7, 0);  // 08:00 local
  // Rows sit close to the limits: 59 s and 61 s surround the first minute, and a time 5 min ahead
  // still reads "právě teď". In January Prague is one hour ahead, so 22:59 UTC on the 14th is
  // 23:59 yesterday, while the same hour on the 13th already gets a date.
  const Pripad pripady[] = {
      {zaklad::Cas{}, ted, "—"},
      {ted - 59s, ted, "právě teď"},
      {ted + 5min, ted, "právě teď"},
      {ted - 61s, ted, "před 1 min"},
      {ted - 59min, ted, "před 59 min"},
      {utc(2026, 1, 15, 0, 5), ted, "01:05"},
      {utc(2026, 1, 14, 22, 30), ted, "včera 23:30"},
      {utc(2026, 1, 14, 22, 59), ted, "včera 23:59"},
      {utc(2026, 1, 13, 22, 59), ted, "13. 1. 23:59"},
      {utc(2026, 3, 5, 8, 5), ted + days{60}, "5. 3. 09:05"},
      // Spring forward: 00:30 (winter time) and 23:30 (summer time) are the same day, 22 h apart.
      {utc(2026, 3, 28, 23, 30), utc(2026, 3, 29, 21, 30), "00:30"},
      // Fall back: 23:30 the day before, 25.5 h earlier.
      {utc(2026, 10, 24, 21, 30), utc(2026, 10, 25, 22, 59), "včera 23:30"},
  };
  for (const auto& p : pripady) { EXPECT_EQ(Naposledy(p.kdy, p.ted), p.text) << p.text; }
}

TEST(PopisStroje, PravidlaStavu) {
  // No zone is set because the state rules use only elapsed seconds, never a local day or hour.
  const zaklad::Cas ted = utc(2026, 1, 15, 7, 0);
  struct Pripad {
    const char* jmeno;
    Stroj s;
    const char *glyf, *text, *akce;
    bool zakazano;
    const char *bublina, *klic;
    int index;
  };
  // Starts from a default record, so a row sets just the fields its rule reads and the rest stay
  // empty or false.
  const auto stroj = [](auto f) {
    Stroj s;
    f(s);
    return s;
  };
  const Pripad pripady[] = {
      {"bezi prebiji stav", stroj([](Stroj& s) {
         // The reported state says off, yet one's own running session must win.
         s.Bezi = true;
         s.Stav = "vypnuty";
       }),
       "◐", "v relaci · vy", "Otevřít", false, "", "v_relaci", 1},
      {"probouzi se", stroj([&](Stroj& s) {
         // Waking started 12 s before ted, so the text counts 12 s; it also hides the reported
         // "vypnuty".
         s.Probouzim = ted - 12s;
         s.Stav = "vypnuty";
       }),
       "◐", "probouzím… 12 s", "Zrušit", false, "", "probouzim", 6},
      {"neznamy nedostupny", stroj([](Stroj& s) { s.Stav = "jiny"; }), "○", "vypnutý", "Probudit", true,
       "V síti toho zákazníka není žádný stroj, který by ho probudil.", "vypnuty", 8},
      {"neznamy s duvodem", stroj([](Stroj& s) {
         // "jiny" matches no rule, nobody else is connected and the machine is not reachable, so
         // it ends as off. ProcNe then replaces the general tooltip of the row above.
         s.Stav = "jiny";
         s.ProcNe = "Nemá síťovou kartu.";
       }),
       "○", "vypnutý", "Probudit", true, "Nemá síťovou kartu.", "vypnuty", 8},
      {"vypnuty probuditelny", stroj([](Stroj& s) {
         // Probudim alone turns the same off state from a disabled action into an enabled one.
         s.Stav = "vypnuty";
         s.Probudim = true;
       }),
       "○", "vypnutý", "Probudit", false,
       "Pošle probouzecí paket z jiného stroje v jeho síti. Probudí se, jestli má síťová karta probouzení zapnuté.",
       "vypnuty", 8},
      {"neznamy dostupny", stroj([](Stroj& s) { s.Dostupny = true; }), "●", "online", "Připojit", false, "",
       "k_zastizeni", 2},
      {"neznamy s cizim", stroj([](Stroj& s) {
         // Reachable would mean online, but the foreign technician is checked first and makes it
         // busy.
         s.Dostupny = true;
         s.CiziTechnik = "Eva";
       }),
       "◐", "v relaci · Eva", "Obsazeno", true, "U zákazníka běží relace Eva. Počkejte, než skončí.", "v_relaci", 1},
      {"obsazeno od", stroj([](Stroj& s) {
         // Without a name the state text has no " · " part, and the comma follows "relace"
         // directly.
         s.Stav = "v_relaci";
         s.CiziOd = "od 9:00";
       }),
       "◐", "v relaci", "Obsazeno", true, "U zákazníka běží relace, od 9:00. Počkejte, než skončí.", "v_relaci", 1},
      {"obsazeno kdo i od", stroj([](Stroj& s) {
         s.Stav = "v_relaci";
         s.CiziTechnik = "Eva";
         s.CiziOd = "od 9:00";
       }),
       "◐", "v relaci · Eva", "Obsazeno", true, "U zákazníka běží relace Eva, od 9:00. Počkejte, než skončí.",
       "v_relaci", 1},
      {"pripojit se", stroj([](Stroj& s) {
         // The same data as the row above plus PripojitSe: the action becomes enabled, and the
         // tooltip joins name and time with a space, not a comma.
         s.Stav = "v_relaci";
         s.PripojitSe = true;
         s.CiziTechnik = "Eva";
         s.CiziOd = "od 9:00";
       }),
       "◐", "v relaci · Eva", "Připojit se", false, "Běží relace Eva od 9:00 — připojíte se k ní.", "v_relaci", 1},
      {"neozval se", stroj([](Stroj& s) { s.Stav = "neozval_se"; }), "○", "neozval se", "Probudit", true,
       "Tenhle stroj se portálu ještě neozval — nejspíš na něm neběží služba.", "neozval_se", 9},
      {"aktualizuje", stroj([](Stroj& s) { s.Stav = "aktualizuje_se"; }), "◐", "aktualizuje se", "Připojit", true,
       "Stroj si právě mění verzi. Za chvíli se ozve sám.", "aktualizuje_se", 5},
      {"agent", stroj([](Stroj& s) { s.Stav = "agent_neodpovida"; }), "✕", "agent neodpovídá", "Zkusit znovu", false,
       "", "agent_neodpovida", 7},
      {"prave nabehl", stroj([](Stroj& s) { s.Stav = "prave_nabehl"; }), "●", "právě naběhl", "Připojit", false, "",
       "prave_nabehl", 3},
  };
  for (const auto& p : pripady) {
    const PopisStroje d = ProStroj(ted, p.s);
    EXPECT_EQ(d.Glyf, p.glyf) << p.jmeno;
    EXPECT_EQ(d.StavText, p.text) << p.jmeno;
    EXPECT_EQ(d.Akce, p.akce) << p.jmeno;
    EXPECT_EQ(d.Zakazano, p.zakazano) << p.jmeno;
    EXPECT_EQ(d.Bublina, p.bublina) << p.jmeno;
    EXPECT_EQ(d.Klic, p.klic) << p.jmeno;
    EXPECT_EQ(d.Index, p.index) << p.jmeno;
    // The expected index is 1-based, hence the minus 1. This ties the numbers in the rows to the
    // order of StavyStroju, so reordering that list fails here.
    EXPECT_EQ(d.Stitek, StavyStroju[p.index - 1].Stitek) << p.jmeno;
  }
  Stroj s;
  s.Stav = "prihlasovaci_obrazovka";
  EXPECT_EQ(ProStroj(ted, s).Varovani, "nikdo není přihlášený — uvidíte přihlašovací okno");
}

TEST(PopisStroje, TextPodStavem) {
  testy::Pasmo praha("Europe/Prague");
  const zaklad::Cas ted = utc(2026, 1, 15, 7, 0);
  Stroj s;
  // Stav stays empty, so reachability alone makes the machine online.
  s.Dostupny = true;
  s.Naposledy = ted - 30s;
  EXPECT_EQ(PodStavem(ted, s, ProStroj(ted, s)), "");  // online and just seen
  // Past the 60 s limit even an online machine shows its last contact.
  s.Naposledy = ted - 5min;
  EXPECT_EQ(PodStavem(ted, s, ProStroj(ted, s)), "před 5 min");
  // The age is again 30 s, which stayed blank while online; an off machine is exempt from the
  // limit.
  s.Stav = "vypnuty";
  s.Naposledy = ted - 30s;
  EXPECT_EQ(PodStavem(ted, s, ProStroj(ted, s)), "právě teď");
  // The session start replaces the last contact, although Naposledy is still set.
  s.Stav = "v_relaci";
  s.CiziOd = "od 9:00";
  EXPECT_EQ(PodStavem(ted, s, ProStroj(ted, s)), "od 9:00");
  // CiziOd is still filled in, but one's own session shows nothing under the state.
  s.Bezi = true;
  EXPECT_EQ(PodStavem(ted, s, ProStroj(ted, s)), "");
}

TEST(MaleTexty, DiskBehPrihlaseniTrvani) {
  const zaklad::Cas ted = utc(2026, 1, 15, 7, 0);
  constexpr std::int64_t GiB = 1LL << 30;
  // 19 GiB / 2 is exactly 9.5 GiB in bytes. Both values lie below 10, so both get one decimal.
  EXPECT_EQ(PopisDisku(5 * GiB, 19 * GiB / 2), "5.0 / 9.5 GB");
  // Zero free space has no decimal, and a total of zero, next, means there is nothing to show.
  EXPECT_EQ(PopisDisku(0, 100 * GiB), "0 / 100 GB");
  EXPECT_EQ(PopisDisku(3 * GiB, 0), "");

  // The day counts 2, 5 and 1 cover the three Czech word forms; 49 h and 25 h also show that
  // incomplete days are dropped.
  EXPECT_EQ(PopisBehu(ted - 49h, ted), "2 dny");
  EXPECT_EQ(PopisBehu(ted - days{5}, ted), "5 dní");
  EXPECT_EQ(PopisBehu(ted - 25h, ted), "1 den");
  EXPECT_EQ(PopisBehu(ted - 4min, ted), "právě nabootoval");
  EXPECT_EQ(PopisBehu(ted - 59min, ted), "59 min");
  EXPECT_EQ(PopisBehu(ted - 23h, ted), "23 h");
  // A start later than the current time gives no text instead of a negative duration.
  EXPECT_EQ(PopisBehu(ted + 1s, ted), "");
  EXPECT_EQ(PopisBehu(zaklad::Cas{}, ted), "");

  Stroj s;
  // A default record does not know who is logged in, which differs from knowing that nobody is.
  EXPECT_EQ(PopisPrihlaseni(s), "");
  s.PrihlasenZname = true;
  EXPECT_EQ(PopisPrihlaseni(s), "odhlášen");
  s.Prihlasen = "jana";
  EXPECT_EQ(PopisPrihlaseni(s), "jana");

  // A full hour has no "0 min" after it, unlike 3660 s, which leaves one minute.
  EXPECT_EQ(PopisTrvani(3600), "1 h");
  EXPECT_EQ(PopisTrvani(3660), "1 h 1 min");
  EXPECT_EQ(PopisTrvani(59), "59 s");
  EXPECT_EQ(PopisTrvani(600), "10 min");
  EXPECT_EQ(PopisTrvani(0), "");
  // 3605 s is 1 h, 0 min and 5 s; the zero minutes disappear without leaving a double space.
  EXPECT_EQ(TrvaniSloupce(3605), "1h 5s");
  EXPECT_EQ(TrvaniSloupce(65), "1min 5s");
  EXPECT_EQ(TrvaniSloupce(-1), "");

  EXPECT_EQ(PopisDruhu("bezobsluzna"), "Bezobslužná");
  EXPECT_EQ(PopisDruhu("nova"), "nova");
}

TEST(PopisRelace, PravidlaStavu) {
  const zaklad::Cas ted = utc(2026, 1, 15, 7, 0);
  const auto relace = [](auto f) {
    MinulaRelace r;
    // Every row carries a duration, so an expected sentence without "12 min" proves that the rule
    // left it out.
    r.Trvani = "12 min";
    f(r);
    return r;
  };
  struct Pripad {
    const char* jmeno;
    MinulaRelace r;
    const char *glyf, *veta, *akce, *druha;
    bool casBezi;
    int poradi;
  };
  const Pripad pripady[] = {
      {"moje bezi", relace([](auto& r) {
         r.Moje = true;
         r.Stav = "running";
       }),
       "◐", "běží · 12 min", "Otevřít", "Ukončit", true, 0},
      {"moje ceka", relace([&](auto& r) {
         r.Moje = true;
         r.Stav = "issued";
         // The deadline is 30 s ahead and appears as a countdown.
         r.CekaDo = ted + 30s;
       }),
       "◐", "čekám na zákazníka 30 s", "Ukončit", "", false, 1},
      {"moje ceka po terminu", relace([&](auto& r) {
         r.Moje = true;
         r.Stav = "issued";
         // A deadline that has passed drops the countdown altogether; no zero or negative seconds
         // are shown.
         r.CekaDo = ted - 1s;
       }),
       "◐", "čekám na zákazníka", "Ukončit", "", false, 1},
      {"moje obnovuje", relace([&](auto& r) {
         r.Moje = true;
         r.Stav = "running";
         // Stav is "running", but the restoring deadline wins. The sentence holds both the
         // countdown and the duration, and the rank becomes 2.
         r.ObnovujeDo = ted + 5s;
       }),
       "◐", "obnovuji spojení… 5 s · 12 min", "Ukončit", "", true, 2},
      {"cizi bezi", relace([](auto& r) {
         r.Cizi = true;
         r.Stav = "running";
         r.Technik = "Eva";
         // Joining needs both the machine id and reachability, so the row sets both.
         r.StrojId = 3;
         r.Dostupny = true;
       }),
       "◐", "běží · Eva", "Připojit se", "", false, 0},
      {"cizi ceka", relace([](auto& r) {
         r.Cizi = true;
         r.Stav = "issued";
         r.Technik = "Eva";
         // Id and reachability are set here as well, showing that waiting itself withholds the
         // action.
         r.StrojId = 3;
         r.Dostupny = true;
       }),
       "◐", "čeká na zákazníka · Eva", "", "", false, 1},
      {"jinde bez stroje", relace([](auto& r) { r.Stav = "running"; }), "◐", "běží jinde", "", "", false, 0},
      {"obsazeno", relace([](auto& r) {
         // This code uses the off glyph, not the failure one, and keeps the duration out.
         r.Stav = "failed";
         r.DuvodKod = "obsazeno";
       }),
       "○", "na stroji pracuje někdo jiný", "", "", false, 3},
      {"ztrata", relace([](auto& r) {
         // Among failures, the lost connection is the one that adds the duration.
         r.Stav = "failed";
         r.DuvodKod = "ztrata_spojeni";
       }),
       "✕", "ztráta spojení · 12 min", "", "", false, 3},
      {"jine selhani", relace([](auto& r) {
         // The code is not in the table and there is no reason text, so the general wording
         // remains.
         r.Stav = "failed";
         r.DuvodKod = "x";
       }),
       "○", "nepovedlo se", "", "", false, 3},
      {"selhani s duvodem", relace([](auto& r) {
         // With no code, the reason text is shown word for word.
         r.Stav = "failed";
         r.Duvod = "Portál spadl";
       }),
       "○", "Portál spadl", "", "", false, 3},
      {"ukoncil zakaznik", relace([](auto& r) {
         r.Stav = "ended";
         r.Ukoncil = "stroj";
       }),
       "✓", "ukončil zákazník · 12 min", "", "", false, 3},
      {"ukoncil technik", relace([](auto& r) { r.Ukoncil = "prohlizec"; }), "✓", "ukončil technik · 12 min", "", "",
       false, 3},
      {"preruseno", relace([](auto& r) {
         // Stav is left empty, which counts as finished. The reason code must win over "stroj",
         // changing both text and glyph.
         r.Ukoncil = "stroj";
         r.DuvodKod = "ztrata_spojeni";
       }),
       "✕", "přerušilo se spojení · 12 min", "", "", false, 3},
      {"bez pristupu", relace([](auto& r) { r.DuvodKod = "pristup_odebran"; }), "✕", "přišel jsi o přístup · 12 min",
       "", "", false, 3},
  };
  for (const auto& p : pripady) {
    const PopisRelace d = ProRelaci(ted, p.r);
    EXPECT_EQ(d.Glyf, p.glyf) << p.jmeno;
    EXPECT_EQ(d.Veta(), p.veta) << p.jmeno;
    EXPECT_EQ(d.Akce, p.akce) << p.jmeno;
    EXPECT_EQ(d.Druha, p.druha) << p.jmeno;
    EXPECT_EQ(d.CasBezi, p.casBezi) << p.jmeno;
    EXPECT_EQ(d.Poradi, p.poradi) << p.jmeno;
    // Full opacity is expected in all the rows; the one exception is tested below the loop.
    EXPECT_EQ(d.Kryti, 1) << p.jmeno;
  }
  MinulaRelace r;
  r.Stav = "failed";
  r.DuvodKod = "nereagoval";
  EXPECT_EQ(ProRelaci(ted, r).Kryti, 0.55);
}

TEST(PopisRelace, PoradiStabilne) {
  const zaklad::Cas ted = utc(2026, 1, 15, 7, 0);
  const auto relace = [](const char* nazev, const char* stav, bool obnovuje = false) {
    MinulaRelace r;
    r.Nazev = nazev;
    r.Stav = stav;
    r.Moje = true;
    // The deadline lies far in the past, yet the session still ranks as restoring: the rank
    // depends on the deadline being set, not on the time left.
    if (obnovuje) r.ObnovujeDo = zaklad::Cas{} + 1s;
    return r;
  };
  const std::vector<MinulaRelace> vstup = {relace("konec1", "ended"), relace("bezi", "running"),
                                           relace("konec2", "ended"), relace("ceka", "issued"),
                                           relace("obnova", "running", true)};
  std::vector<std::string> nazvy;
  for (const auto& r : SeradRelace(vstup, ted)) nazvy.push_back(r.Nazev);
  // Ranks are 0, 1, 2, 3, 3. Both finished sessions share a rank and must stay in input order,
  // which an unstable sort would not guarantee.
  EXPECT_EQ(nazvy, (std::vector<std::string>{"bezi", "ceka", "obnova", "konec1", "konec2"}));
}

}  // namespace
