/*
 * Drives the window state through its setters and reads the result back from its fields. Tests on
 * the `Stav` fixture start with a state already attached as window 1 on a fake clock, and the
 * steps inside a test build on each other, so their order matters. The last two tests make their
 * own state and pass closures through `FrontaZmen`: `posli` queues a change, and `proved` applies
 * the waiting ones to the state it is given and returns how many it ran.
 */
#include "okno/stav/stav_test.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "okno/stav/zmeny.hpp"
#include "zaklad/utf8.hpp"

namespace okno {
namespace {

using namespace std::chrono_literals;

using Stav = SeStavem;

// Every value set here differs from its default, so the checks after the second attach, as window
// 8, show that attaching resets the state instead of only storing the window number.
TEST_F(Stav, PripojeniVratiVychoziHodnotyIPoZmenach) {
  s->kresleniNastavObrazovku(9);
  s->aktivniZalozka = 3;
  s->kresleniPortalDostupny(false);
  s->kresleniZustatPrihlasen(false);
  s->kresleniVolbaInstalace(114, false);
  s->zkratky[0] = {};
  s->kresleniCekaniRelace("x", 5);
  s->kresleniKod("123");
  ASSERT_TRUE(s->kresleniPripojOkno(8));

  EXPECT_EQ(s->okno, 8u);
  EXPECT_EQ(s->kresleniObrazovka(), 0);
  EXPECT_EQ(s->aktivniZalozka, -1);
  EXPECT_EQ(s->aktivniVytrzena, -1);
  EXPECT_TRUE(s->portalDostupny);
  EXPECT_TRUE(s->kresleniJeZustatPrihlasen());
  EXPECT_TRUE(s->kresleniJeVolbaInstalace(114));
  EXPECT_FALSE(s->kresleniJeVolbaInstalace(113));
  EXPECT_EQ(s->cekaniHodnota, -1);
  EXPECT_TRUE(s->ptatSePredPrepsanim);
  EXPECT_EQ(s->dpi, 96u);
  EXPECT_TRUE(s->kod.prazdny());
  EXPECT_EQ(s->zachytavanaZkratka, -1);
  EXPECT_EQ(s->kresleniMeritko(), 1.0f);
  // Default shortcuts by slot. In the last column 0 means one fixed key, 1 any digit from 1 to 9
  // and 2 either the left or the right arrow, so `klavesa` stays 0 for the last two. 0x7A is F11.
  struct {
    int ctrl, shift, alt, klavesa, druh;
  } ocekavane[] = {{1, 0, 0, 'K', 0}, {1, 0, 0, 0, 1}, {1, 0, 0, 'W', 0}, {1, 1, 0, 0, 2}, {0, 0, 0, 0x7A, 0}};
  for (int i = 0; i < 5; ++i) {
    const auto& z = s->zkratky[i];
    EXPECT_EQ(z.ctrl, ocekavane[i].ctrl) << i;
    EXPECT_EQ(z.shift, ocekavane[i].shift) << i;
    EXPECT_EQ(z.alt, ocekavane[i].alt) << i;
    EXPECT_EQ(z.klavesa, ocekavane[i].klavesa) << i;
    EXPECT_EQ(z.druh, ocekavane[i].druh) << i;
    EXPECT_EQ(z.zmenena, 0) << i;
  }
}

// The limit counts UTF-16 units, not bytes or characters: 63 of them fit in the code. Null means
// different things to different setters, so each one is checked by itself.
TEST_F(Stav, TextyOrezaneNaJednotkyANullPodlePole) {
  s->kresleniKod(std::string(70, '7'));
  EXPECT_EQ(s->kod.pohled(), std::string(63, '7'));
  // 63 units: 62 letters and an emoji that needs two does not fit; a Czech letter does.
  s->kresleniKod(std::string(62, 'a') + "😀");
  EXPECT_EQ(s->kod.pohled(), std::string(62, 'a'));
  // "ž" is two bytes but one unit, so 62 + 1 fills the field exactly and the emoji is dropped
  // whole.
  s->kresleniKod(std::string(62, 'a') + "ž😀");
  EXPECT_EQ(s->kod.pohled(), std::string(62, 'a') + "ž");

  s->kresleniKod(std::nullopt);  // null keeps
  EXPECT_EQ(s->kod.jednotkyUtf16(), 63u);
  s->kresleniHlaskaRelace("zpráva");
  s->kresleniHlaskaRelace(std::nullopt);  // null empties
  EXPECT_TRUE(s->hlaskaRelace.prazdny());
  s->kresleniSouhrn("Hotovo", std::nullopt);
  EXPECT_EQ(s->souhrnTitulek, "Hotovo");
  EXPECT_TRUE(s->souhrnVeta.prazdny());
  // An empty title drops the sentence too, even though one was passed.
  s->kresleniSouhrn("", "věta");
  EXPECT_TRUE(s->souhrnTitulek.prazdny());
  EXPECT_TRUE(s->souhrnVeta.prazdny());
}

TEST_F(Stav, ToastNaTriVteriny) {
  s->kresleniStav("Připojeno");
  s->kresleniToast("Číslo obnoveno");
  EXPECT_EQ(s->stavText, "Připojeno");
  EXPECT_EQ(s->toast, "Číslo obnoveno");
  // An exact comparison works only because the fake clock reads the same here as it did inside the
  // setter.
  EXPECT_EQ(s->toastDo, hodiny.ted() + 3000ms);
  s->kresleniToast(std::nullopt);  // does nothing
  EXPECT_EQ(s->toast, "Číslo obnoveno");
  s->kresleniSkryjToast();
  EXPECT_TRUE(s->toast.prazdny());
  // Hiding also puts the deadline back to its default value, not just the text.
  EXPECT_EQ(s->toastDo, zaklad::Okamzik{});
}

// Each list has a fixed capacity. Rows past it are dropped and the earlier ones stay, and a row
// whose required text is empty or null is not counted.
TEST_F(Stav, SeznamyPriplneKapaciteNeboBezTextuNicNemeni) {
  // Six rows are offered and four kept; "k3" in the last place shows that "k4" and "k5" did not
  // overwrite it.
  for (int i = 0; i < 6; ++i) s->kresleniPristupPravo("k" + std::to_string(i), "název", std::nullopt, false, true);
  EXPECT_EQ(s->pocetPrav, 4);
  EXPECT_EQ(s->prava[3].klic, "k3");
  s->posunPristupu = 40;
  s->kresleniPristupZacni();
  EXPECT_EQ(s->posunPristupu, 0) << "a new list starts at its top";
  s->kresleniPristupPravo("k", "", "p", true, true);
  s->kresleniPristupPravo(std::nullopt, "n", "p", true, true);
  EXPECT_EQ(s->pocetPrav, 0);

  s->kresleniNavicZacni("Titulek");
  for (int i = 0; i < 9; ++i) s->kresleniNavicRadek("r" + std::to_string(i), std::nullopt, true);
  EXPECT_EQ(s->pocetPravNavic, 8);

  s->kresleniZneniSouhlasu("T", "t", "a", "n");
  // The empty point takes no place, so "bod 0" still lands at index 0 and six of the seven real
  // points fit.
  s->kresleniBodSouhlasu("");
  for (int i = 0; i < 7; ++i) s->kresleniBodSouhlasu("bod " + std::to_string(i));
  EXPECT_EQ(s->pocetBoduSouhlasu, 6);
  EXPECT_EQ(s->bodySouhlasu[0], "bod 0");
  // New wording starts a new list of points, even when its other texts are null.
  s->kresleniZneniSouhlasu("T2", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(s->pocetBoduSouhlasu, 0);

  s->kresleniKdoMaPristupZacni("H", "t");
  s->kresleniKdoMaPristupRadek("", "včera", false, 1);
  // The mask equals the loop index, so 11 in the last row proves that the thirteenth row was
  // dropped rather than written over the twelfth.
  for (int i = 0; i < 13; ++i) s->kresleniKdoMaPristupRadek("Technik " + std::to_string(i), std::nullopt, false, i);
  EXPECT_EQ(s->pocetKdoMaPristup, 12);
  EXPECT_EQ(s->kdoMaPristup[0].jmeno, "Technik 0");
  EXPECT_EQ(s->kdoMaPristup[11].maska, 11);

  s->kresleniFazeInstalace(1);
  for (int i = 0; i < 10; ++i) s->kresleniKrokInstalace("krok " + std::to_string(i));
  // An empty step clears the current step's text but adds nothing to the log.
  s->kresleniKrokInstalace("");
  EXPECT_EQ(s->pocetKrokuInstalace, 8);
  EXPECT_TRUE(s->krokInstalace.prazdny());
  // Leaving phase 1 for 2 keeps the eight logged steps but takes no more; phase 0 is what empties
  // the log.
  s->kresleniFazeInstalace(2);
  s->kresleniKrokInstalace("hotovo");  // logged only while running
  EXPECT_EQ(s->pocetKrokuInstalace, 8);
  s->kresleniFazeInstalace(0);
  EXPECT_EQ(s->pocetKrokuInstalace, 0);
}

// The row's texts are cut at different lengths: 95 units for the label, 11 for the key hint and
// 127 for the reason. "Ctrl+Shift+F12" has 14 characters, so exactly "Ctrl+Shift+" remains.
TEST_F(Stav, RadkyNabidkyDoPadesatiSOrezanymiTexty) {
  s->kresleniOtevriNabidku(2917);
  EXPECT_TRUE(s->kresleniPridejPolozkuNabidky(std::string(100, 'a'), "Ctrl+Shift+F12", 2918, true, true,
                                              std::string(130, 'd')));
  const PolozkaNabidky& p = s->polozkyNabidky[0];
  EXPECT_EQ(p.text, std::string(95, 'a'));
  EXPECT_EQ(p.napoveda, "Ctrl+Shift+");
  EXPECT_EQ(p.duvod, std::string(127, 'd'));
  EXPECT_EQ(p.id, 2918);
  EXPECT_TRUE(p.zaskrtnuto && p.zakazano);
  // With the row above this makes 50, with ids 2918 to 2967. The next one is refused by the return
  // value, and the stored rows stay as they were.
  for (int i = 1; i < 50; ++i) EXPECT_TRUE(s->kresleniPridejPolozkuNabidky("r", "", 2918 + i, false, false, ""));
  EXPECT_FALSE(s->kresleniPridejPolozkuNabidky("navíc", "", 1, false, false, ""));
  EXPECT_EQ(s->pocetPolozekNabidky, 50);
  EXPECT_EQ(s->polozkyNabidky[49].id, 2967);
  s->kresleniZavriNabidku();  // the next menu starts empty
  EXPECT_EQ(s->pocetPolozekNabidky, 0);
}

// Only an existing row added with its last argument true can be switched. A refused switch leaves
// the message standing, a successful one clears it.
TEST_F(Stav, PrepnutiPravaJenPlatnehoRadku) {
  s->kresleniPristupPravo("a", "A", "", false, true);
  s->kresleniPristupPravo("b", "B", "", false, false);
  s->kresleniPristupHlaska("Ukládám", true);
  EXPECT_FALSE(s->kresleniPrepniPravo(1));
  EXPECT_FALSE(s->kresleniJePravo(1));
  EXPECT_EQ(s->hlaskaPristupu, "Ukládám");
  EXPECT_FALSE(s->kresleniPrepniPravo(4));
  EXPECT_TRUE(s->kresleniPrepniPravo(0));
  EXPECT_TRUE(s->kresleniJePravo(0));
  EXPECT_TRUE(s->hlaskaPristupu.prazdny());
  s->kresleniPristupHlaska(std::nullopt, false);  // busy stored, text kept
  EXPECT_FALSE(s->pristupZaneprazdnen);
}

TEST_F(Stav, SekceMimoRozsahNechaAleZavreNabidku) {
  s->kresleniSekce(2);
  // The menu is opened again in each round, so its closing is checked for both bad numbers and not
  // just for the first.
  for (int n : {4, -1}) {
    s->kresleniOtevriNabidku(2917);
    s->kresleniSekce(n);
    EXPECT_EQ(s->kresleniSekceCislo(), 2);
    EXPECT_EQ(s->kotvaNabidky, 0);
  }
  s->kresleniOtevriNabidku(2917);
  s->kresleniOtevriNabidku(2917);  // the same anchor again closes it
  EXPECT_EQ(s->kotvaNabidky, 0);
}

// The digits are regrouped in pairs whatever separators the code had, and the return value counts
// the digits written. In 6 bytes "12 34" and its terminator just fit; in 2 bytes not even one pair
// does, which leaves an empty string and 0.
TEST_F(Stav, KodDoSchrankyPoDvojicich) {
  struct {
    std::string kod;
    std::size_t velikost;
    std::string text;
    int cislic;
  } pripady[] = {
      {"123-456", 16, "12 34 56", 6}, {"123 456 789 0", 32, "12 34 56 78 90", 10},
      {"123-456", 6, "12 34", 4},  // what fits whole, terminated
      {"123-456", 2, "", 0},          {"", 16, "", 0},
  };
  for (auto& p : pripady) {
    s->kresleniKod(p.kod);
    // Filled with 'X' so that a missing terminator would show up as extra characters in the
    // comparison below.
    std::string cil(p.velikost, 'X');
    EXPECT_EQ(s->kresleniKodProSchranku(cil), p.cislic) << p.kod << " " << p.velikost;
    EXPECT_EQ(std::string(cil.c_str()), p.text);
  }
}

// Numbers out of range are handled in three ways: replaced by 0, clamped to the nearest bound, or
// ignored so that the old value stays.
TEST_F(Stav, CislaMimoRozsah) {
  EXPECT_EQ(s->kresleniStavPortalu(2), 2);
  EXPECT_EQ(s->kresleniStavPortalu(3), 0);
  EXPECT_EQ(s->kresleniStavPortalu(-1), 0);
  s->kresleniMonitory(9, 1);
  EXPECT_EQ(s->kresleniPocetMonitoru(), 8);
  s->kresleniMonitory(-2, 0);
  EXPECT_EQ(s->kresleniPocetMonitoru(), 0);
  s->kresleniPodsekceNastaveni(5);
  s->kresleniPodsekceNastaveni(6);
  EXPECT_EQ(s->podsekceNastaveni, 5);
  s->kresleniVolbaInstalace(116, true);
  EXPECT_FALSE(s->kresleniJeVolbaInstalace(116));

  const std::int32_t idy[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  // Only 12 of the 14 ids are kept. A negative count or a null array gives an empty list.
  s->kresleniPosledniStroje(idy, 14);
  EXPECT_EQ(s->pocetPoslednich, 12);
  s->kresleniPosledniStroje(idy, -1);
  EXPECT_EQ(s->pocetPoslednich, 0);
  s->kresleniPosledniStroje(nullptr, 3);
  EXPECT_EQ(s->pocetPoslednich, 0);

  // The first columns are the arguments, the rest the expected fields. Page sizes 10, 20, 50 and
  // 100 map to choices 0 to 3. The third case depends on the second having run: 30 and 0 are not
  // offered sizes, so 50 and 10 remain from before.
  struct {
    int kvalita, slozka, rezim, strojuNa, relaciNa;
    int kv, sl, re, volbaS, volbaR, naS, naR;
  } pripady[] = {
      {-1, 5, 3, 20, 100, 0, 0, 0, 1, 3, 20, 100},
      {3, 4, 2, 50, 10, 2, 4, 2, 2, 0, 50, 10},
      {1, -1, -1, 30, 0, 1, 0, 0, 0, 0, 50, 10},  // other page sizes: index 0, the size kept
  };
  for (auto& p : pripady) {
    s->kresleniNastavPredvolby(true, false, true, p.kvalita, true, p.slozka, true, false, p.strojuNa, p.relaciNa,
                               p.rezim, false);
    EXPECT_EQ(s->kvalita, p.kv);
    EXPECT_EQ(s->vychoziSlozka, p.sl);
    EXPECT_EQ(s->rezimPrenosu, p.re);
    EXPECT_EQ(s->volbaStrankyStroju, p.volbaS);
    EXPECT_EQ(s->volbaStrankyRelaci, p.volbaR);
    EXPECT_EQ(s->strojuNaStranku, p.naS);
    EXPECT_EQ(s->relaciNaStranku, p.naR);
  }

  s->kresleniSouboryVsude(true, true, "vychozi");
  EXPECT_EQ(s->souboryVsude.rozsah, "Nastavuje správce organizace");
  s->kresleniNahravaniVsude(false, false, "vynuceno");
  EXPECT_EQ(s->nahravaniVsude.rozsah, "Vynuceno na všech strojích");
  // It follows a known word on purpose: an unknown one must clear the caption, not leave the
  // previous one.
  s->kresleniNahravaniVsude(false, false, "jine");
  EXPECT_TRUE(s->nahravaniVsude.rozsah.prazdny());
}

// After attaching, no tab is active and no machine is selected, so screen 4 alone allows the
// paste. Each obstacle is then tried by itself, which is why the machine is deselected before a
// tab is activated.
TEST_F(Stav, VlozeniKoduJenNaDomovskeZalozceKonzole) {
  s->kresleniNastavObrazovku(4);
  EXPECT_TRUE(s->kresleniMuzeVlozitKod());
  s->vybranyStroj = 1;
  EXPECT_FALSE(s->kresleniMuzeVlozitKod());
  s->vybranyStroj = 0;
  s->aktivniZalozka = 0;
  EXPECT_FALSE(s->kresleniMuzeVlozitKod());
}

// A logic thread posts texts while the window thread applies and reads them: every read sees
// one whole posted text, never a mix (under ASan a freed or torn read fails outright).
TEST(FrontaZmen, SoubeznyPisatelNikdyNeroztrhneText) {
  zaklad::FalesneHodiny hodiny;
  auto s = std::make_unique<StavKresleni>(hodiny);
  std::atomic<int> probuzeni{0};
  constexpr int Zmen = 20000;
  // The bound equals the number of posts; a refused one would never be counted in `provedeno` and
  // the loop below would not end.
  FrontaZmen fronta([&] { probuzeni.fetch_add(1); }, Zmen);  // room for all: none refused
  // The two texts differ in bytes and in length, 255 against 254, so a mix of them or a wrong
  // length matches neither.
  const std::string a(255, 'a'), b = [] {
    std::string t;
    for (int i = 0; i < 127; ++i) t += "ž";
    return t;
  }();
  // Declared after the queue and the texts it uses: if an assertion leaves the test early, the
  // thread is joined before they are destroyed.
  std::jthread logika([&] {
    for (int i = 0; i < Zmen; ++i) {
      std::string text = i % 2 ? a : b;
      fronta.posli([text = std::move(text)](StavKresleni& st) { st.kresleniStav(text); });
    }
  });
  int provedeno = 0;
  while (provedeno < Zmen) {
    provedeno += static_cast<int>(fronta.proved(*s));
    const auto t = s->stavText.pohled();
    // The text is empty until the first change has been applied.
    ASSERT_TRUE(t.empty() || t == a || t == b) << t.size();
  }
  EXPECT_EQ(fronta.proved(*s), 0u);
  EXPECT_EQ(probuzeni.load(), Zmen);
  // Odd rounds post `a`, and the last round is 19999.
  EXPECT_EQ(s->stavText, a);  // the last posted, in order
}

// A window thread that applies nothing while posts keep coming: of each kind of state only the
// newest change waits (what it carries freed at once), other changes wait up to the bound and
// are then refused and freed; applied later, the newest of each kind wins, after the others.
TEST(FrontaZmen, ZaplavaMaMezANejnovejsiStavVyhraje) {
  zaklad::FalesneHodiny hodiny;
  auto s = std::make_unique<StavKresleni>(hodiny);
  auto zije = std::make_shared<int>(0);  // payloads alive: use_count − 1
  constexpr std::size_t Mez = 50;
  // No wake-up callback is given, only the bound for changes without a kind.
  FrontaZmen fronta({}, Mez);
  std::vector<std::string> poradi;
  int odmitnuto = 0;
  for (int i = 0; i < 10000; ++i) {
    const std::string text = std::to_string(i);
    // Kinds 1 and 2 are accepted in every round, even with the queue at its bound, because the new
    // change takes the place of the waiting one.
    EXPECT_TRUE(fronta.posli([zije, text](StavKresleni& st) { st.kresleniStav(text); }, 1));
    EXPECT_TRUE(fronta.posli([zije, text, &poradi](StavKresleni&) { poradi.push_back("průběh " + text); }, 2));
    if (!fronta.posli([zije, text, &poradi](StavKresleni&) { poradi.push_back(text); })) ++odmitnuto;
    // Each waiting change holds one copy of `zije`: at most 50 without a kind and one for each of
    // the two kinds, 52 in all.
    ASSERT_LE(zije.use_count() - 1, static_cast<long>(Mez + 2));
  }
  // Rounds 0 to 49 fill the queue, so the other 9950 changes without a kind are refused.
  EXPECT_EQ(odmitnuto, 10000 - static_cast<int>(Mez));
  EXPECT_EQ(fronta.proved(*s), Mez + 2);
  EXPECT_EQ(s->stavText, "9999");
  // One fewer than were applied, because the change of kind 1 writes to the state and not to
  // `poradi`.
  ASSERT_EQ(poradi.size(), Mez + 1);
  EXPECT_EQ(poradi.front(), "0");
  EXPECT_EQ(poradi[Mez - 1], std::to_string(Mez - 1));
  EXPECT_EQ(poradi.back(), "průběh 9999");
  EXPECT_EQ(zije.use_count(), 1);
  // Applied, the queue takes changes without a kind again.
  EXPECT_TRUE(fronta.posli([](StavKresleni&) {}));
}

}  // namespace
}  // namespace okno
