/*
 * Checks the session bar's rules, its controls and the detaching of a session. The rules are
 * called directly as plain functions. The controls run against a real view and a bar state, with
 * callbacks that write every window update into a list of texts, so both the values and their
 * order can be compared. Detaching is tested on the tabs' record of a whole Aplikace.
 */
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/ovladani_relace.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "testy/log.hpp"

namespace aplikace {
namespace {

TEST(PravidlaListy, Monitory) {
  EXPECT_TRUE(platnyMonitor(VsechnyMonitory, 0));
  EXPECT_TRUE(platnyMonitor(1, 2));
  EXPECT_FALSE(platnyMonitor(2, 2));
  EXPECT_FALSE(platnyMonitor(-1, 2));
  struct Pripad {
    int zobrazeny, monitoru, krok;
    std::optional<int> cil;
  } pripady[] = {
      {VsechnyMonitory, 2, +1, 1}, {VsechnyMonitory, 2, -1, std::nullopt}, {1, 2, +1, std::nullopt}, {1, 3, -1, 0},
      {0, 1, +1, std::nullopt},
  };
  for (const auto& c : pripady) EXPECT_EQ(sousedniMonitor(c.zobrazeny, c.monitoru, c.krok), c.cil) << c.zobrazeny;
}

// The controls against a real session view without a window: its choice handlers catch what it
// would forward to the machine.
class Ovladani : public ::testing::Test {
 protected:
  void SetUp() override {
    plocha->PriVyberuMonitoru([this](int i) { monitory.push_back(i); });
    plocha->PriVyberuKvality([this](int i) { kvality.push_back(i); });
    plocha->PriVyberuZvuku([this](int i) { zvuky.push_back(i); });
    // Two monitors make 0 and 1 the only valid single indexes in the tests below.
    lista->monitoru = 2;
  }
  OknoOvladani okno() {
    OknoOvladani o;
    o.videt = [this]() -> std::optional<VidetRelace> {
      // Clearing vidim makes the controls see no visible session, though the view and the bar
      // state still exist.
      if (!vidim) return std::nullopt;
      return VidetRelace{plocha, lista};
    };
    o.obrazNaCelou = [this] { return naCelou; };
    o.monitory = [this](int p, int z) { okno_.push_back(fmt::format("monitory {} {}", p, z)); };
    o.kvalita = [this](int q) { okno_.push_back(fmt::format("kvalita {}", q)); };
    o.zvuk = [this](int z) { okno_.push_back(fmt::format("zvuk {}", z)); };
    o.roztazeni = [this](bool r) { okno_.push_back(fmt::format("roztazeni {}", r)); };
    o.klavesnice = [this](bool k) { okno_.push_back(fmt::format("klavesnice {}", k)); };
    o.celaObrazovka = [this](bool c) {
      okno_.push_back(fmt::format("cela {}", c));
      // The fake keeps the state it was told, so the next toggle reads it back through
      // jeCelaObrazovka as it would from a window.
      cela = c;
    };
    o.jeCelaObrazovka = [this] { return cela; };
    return o;
  }

  zobrazovac::PlochaPtr plocha = zobrazovac::NovaPlocha();
  std::shared_ptr<StavListy> lista = std::make_shared<StavListy>();
  std::vector<int> monitory, kvality, zvuky;
  std::vector<std::string> okno_;
  bool vidim = true, naCelou = true, cela = false;
  std::mutex zamek;
  // Declared last because members are initialised in order: the mutex, the view and the lists
  // already exist when the controls are built.
  OvladaniRelace o{zamek, okno()};
};

TEST_F(Ovladani, SousedniMonitorBezPretoceni) {
  o.prepniSousedniMonitor(-1);  // composed view: Left does nothing
  o.prepniSousedniMonitor(+1);
  o.prepniSousedniMonitor(+1);  // the last one: nothing
  o.prepniMonitor(3);           // ignored with two monitors
  o.prepniMonitor(VsechnyMonitory);
  // Of the five calls only two get through: the step from the composed view to 1, and the direct
  // choice of the composed view, which the bar receives as 255. The refused calls reach neither
  // the view nor the bar.
  EXPECT_EQ(monitory, (std::vector<int>{1, VsechnyMonitory}));
  EXPECT_EQ(okno_, (std::vector<std::string>{"monitory 2 1", "monitory 2 255"}));
  EXPECT_EQ(lista->monitorVidet, VsechnyMonitory);
}

TEST_F(Ovladani, KvalitaAZvukAOdmitnutaHodnota) {
  o.nastavKvalituRelace(1);
  o.nastavKvalituRelace(2);
  // 5 here and -1 below are outside 0..2. They must leave no trace, so the lists keep only the
  // valid choices and the stored quality stays at the one from choice 2.
  o.nastavKvalituRelace(5);
  o.nastavZvukRelace(0);
  o.nastavZvukRelace(-1);
  EXPECT_EQ(kvality, (std::vector<int>{1, 2}));
  EXPECT_EQ(zvuky, (std::vector<int>{0}));
  EXPECT_EQ(okno_, (std::vector<std::string>{"kvalita 1", "kvalita 2", "zvuk 0"}));
  EXPECT_EQ(lista->kvalita, KvalitaObrazu::Vysoka);
  EXPECT_EQ(lista->zvukPrani, PraniZvuku::Vypnuto);
  vidim = false;
  o.nastavKvalituRelace(0);
  o.posliCtrlAltDel();
  // The count is still 2 and the quality unchanged, so a valid choice made with no visible session
  // is neither sent nor stored.
  EXPECT_EQ(kvality.size(), 2U);
  EXPECT_EQ(lista->kvalita, KvalitaObrazu::Vysoka);
}

TEST_F(Ovladani, CelaObrazovkaVraciPomerStranAZalozkaSouboruJenOpousti) {
  testy::ZachytLogu log;
  o.nastavRoztazeniRelace(true);
  // Drops the update caused by stretching, so the list compared below holds only what the
  // full-screen toggle sent.
  okno_.clear();
  o.prepniCelouObrazovku();
  // The view itself was stretched and then fitted again, as it reports.
  std::vector<std::string> obraz;
  // Filtering by the view's Id keeps lines of other views out of the comparison.
  for (const auto& r : log.radky())
    if (r.starts_with(fmt::format("plocha {}: obraz: ", plocha->Id()))) obraz.push_back(r.substr(r.find("obraz: ")));
  EXPECT_EQ(obraz,
            (std::vector<std::string>{"obraz: roztahuji přes celé okno\n", "obraz: vejdu se se zachovaným poměrem\n"}));
  EXPECT_FALSE(lista->roztazeno);
  // The order matters: stretching is switched off in the bar before full screen starts.
  EXPECT_EQ(okno_, (std::vector<std::string>{"roztazeni false", "cela true"}));
  o.prepniCelouObrazovku();
  EXPECT_FALSE(cela);
  okno_.clear();
  naCelou = false;  // the file tab is selected
  o.prepniCelouObrazovku();
  EXPECT_TRUE(okno_.empty());
  // With full screen already on, the same call that just did nothing must now leave it, even
  // though the picture may not fill the screen.
  cela = true;
  o.prepniCelouObrazovku();
  EXPECT_EQ(okno_, std::vector<std::string>{"cela false"});
}

TEST_F(Ovladani, RoztazeniOpustiCelouAKlavesnicePreklapi) {
  cela = true;
  o.nastavRoztazeniRelace(true);
  // Full screen ends before stretching is reported, and each of the two appears once.
  EXPECT_EQ(okno_, (std::vector<std::string>{"cela false", "roztazeni true"}));
  o.prepnoutKlavesniciRelace();
  EXPECT_TRUE(plocha->JeKlavesniceVzdalena());
  EXPECT_TRUE(lista->klavesnice);
  o.prepnoutKlavesniciRelace();
  EXPECT_FALSE(plocha->JeKlavesniceVzdalena());
}

// Detaching and docking on the tabs' record (the window layer is not installed here: its calls do nothing).
TEST(Vytrzeni, DoOknaAZpetSVyberemZalozky) {
  Aplikace a;
  const auto prvni = pridejZalozkuRelace(a, 1, "A", false);
  obrazDoVytrzeneho(a, 0, 0, 0, 10, 10);  // no window yet: nothing
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    EXPECT_EQ(a.technik->zalozky.vytrzena, nullptr);
  }
  // Any nonzero handle gets past the check that stopped the call above.
  obrazDoVytrzeneho(a, 0x2a, 0, 0, 640, 480);
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    EXPECT_EQ(a.technik->zalozky.vytrzena, prvni);
    EXPECT_EQ(a.technik->zalozky.vybranaVytrzena, 0);
    // While the session is detached no tab is selected, and index 0 is kept aside in
    // vybranaVytrzena.
    EXPECT_EQ(a.technik->zalozky.vybrana, -1);
  }
  prepniVytrzeni(a);  // docks back
  // Taken only after prepniVytrzeni has returned, because that function locks the same mutex. It
  // is then held to the end of the test.
  std::lock_guard z(a.technik->zalozky.zamek);
  EXPECT_EQ(a.technik->zalozky.vytrzena, nullptr);
  EXPECT_EQ(a.technik->zalozky.vybrana, 0);
  EXPECT_EQ(a.technik->zalozky.vybranaVytrzena, -1);
}

}  // namespace
}  // namespace aplikace
