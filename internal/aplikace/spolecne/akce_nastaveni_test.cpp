/*
 * Runs the settings actions against a real settings file in a temporary folder, with recording
 * lambdas in place of the rest of the controller. A test sends a code through zmenaNastaveni or a
 * key through zachycenaZkratka, then compares three traces: the values in nastaveni::Ted(), the
 * presence of nastaveni.json and what the lambdas noted. The open settings are shared by the whole
 * process, so a folder has to be opened before an action runs. The last two tests look at the
 * other direction, from stored settings to the messages the window receives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "aplikace/spolecne/akce_nastaveni.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/okno_test.hpp"
#include "system/system.hpp"
#include "testy/prostredi.hpp"
#include "verze/verze.hpp"

using namespace aplikace;
using nastaveni::Nastaveni;

namespace {

// A settings folder of its own and a record of what the actions reached.
struct AkceNastaveni : ::testing::Test {
  testy::DocasnaSlozka slozka;
  bool prihlasen = false;
  bool spousteni = false;
  std::vector<std::string> radky;
  std::vector<Ukon> ukony;
  std::vector<int> rezimy;
  int poslano = 0, zobrazeni = 0;
  std::map<int, nastaveni::Zkratka> vRelaci;
  // The lambdas capture `this` and write into the members above. Designated initialisers must keep
  // the order in which UkonyNastaveni declares its fields.
  UkonyNastaveni u{
      .technikPrihlasen = [this] { return prihlasen; },
      .spoustiSePoPrihlaseni = [this] { return spousteni; },
      .nastavSpousteni = [this](bool z) -> zaklad::Vysledek<void> {
        // Switching on fails and switching off succeeds, so one stub serves both outcomes. A test
        // that needs the "on" state has to set `spousteni` itself.
        if (z) return zaklad::selhani("autostart nejde zapsat");
        spousteni = z;
        return zaklad::ok();
      },
      .stavovyRadek = [this](const std::string& t) { radky.push_back(t); },
      .posliNastaveni = [this] { ++poslano; },
      .obnovZobrazeniStroju = [this] { ++zobrazeni; },
      .zmenaPoctuNaStrance =
          [](okno::ZmenaVNastaveni z, Nastaveni& n) {
            // Returning false means the code was not applied, and the caller then must not save. A
            // choice of 1 gives 10 + 1 = 11 rows.
            if (z.nastaveni != okno::Nastaveni::StrojuNaStrance) return false;
            n.StrojuNaStrance = 10 + z.volba;
            return true;
          },
      .rezimPrenosu = [this](int r) { rezimy.push_back(r); },
      .proved = [this](Ukon k) { ukony.push_back(k); },
      .zkratkaDoRelace = [this](int s, const nastaveni::Zkratka& z, nastaveni::Rozsah) { vRelaci[s] = z; },
  };

  void SetUp() override { nastaveni::Otevri(slozka.cesta()); }
  // Opening a folder does not create the file, so its presence proves that a save took place.
  bool ulozeno() const { return std::filesystem::exists(slozka / "nastaveni.json"); }
};

}  // namespace

TEST_F(AkceNastaveni, KodyMeniUkladajiAPosilaji) {
  using enum okno::Nastaveni;
  // `plati` checks the value in memory, while `ulozit` says whether the case must also leave a
  // file behind.
  struct Pripad {
    okno::ZmenaVNastaveni z;
    bool prihlasen;
    std::function<bool(const Nastaveni&)> plati;
    bool ulozit;
  };
  const Pripad pripady[] = {
      // Run in background with nothing stored: the opposite of the effective value.
      {{NaPozadi}, false, [](const Nastaveni& n) { return n.BezetNaPozadi == false; }, true},
      {{NaPozadi}, true, [](const Nastaveni& n) { return n.BezetNaPozadi == true; }, true},
      {{ZvukNaZadost}, false, [](const Nastaveni& n) { return !n.ZvukUZadosti; }, true},
      {{Kvalita, 2}, false, [](const Nastaveni& n) { return n.Kvalita == 2; }, true},
      {{VychoziSlozka, 4}, false, [](const Nastaveni& n) { return n.VychoziSlozka == 4; }, true},
      {{SeznamSkupin}, false, [](const Nastaveni& n) { return n.SeznamSkupin; }, true},
      {{ZobrazeniStroju, 1}, false, [](const Nastaveni& n) { return n.Dlazdice; }, true},
      {{StrojuNaStrance, 1}, false, [](const Nastaveni& n) { return n.StrojuNaStrance == 11; }, true},
      {{RelaciNaStrance, 1}, false, [](const Nastaveni& n) { return n.StrojuNaStrance == 0; }, false},  // not applied
      {{RezimPrenosu, 2}, false, [](const Nastaveni& n) { return n.PrenosSouboru == 2; }, true},
      {{PtatSePredPrepsanim}, false, [](const Nastaveni& n) { return n.PtatPredPrepsanim == false; }, true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(p.z.nastaveni), p.z.volba));
    // A fresh folder for each case brings back the defaults and makes the file check below speak
    // for this case alone. Without it a file saved by an earlier case would hide a missing save.
    testy::DocasnaSlozka s;
    nastaveni::Otevri(s.cesta());
    prihlasen = p.prihlasen;
    // Only this counter restarts. `zobrazeni` and `rezimy` add up over the whole table and are
    // checked after the loop.
    poslano = 0;
    zmenaNastaveni(p.z, u);
    EXPECT_TRUE(p.plati(nastaveni::Ted()));
    EXPECT_EQ(std::filesystem::exists(s / "nastaveni.json"), p.ulozit);
    // The push happens even for the case that was not applied and not saved.
    EXPECT_EQ(poslano, 1);
  }
  EXPECT_EQ(zobrazeni, 2);  // groups and tiles
  EXPECT_EQ(rezimy, std::vector<int>{2});
  EXPECT_TRUE(radky.empty());
}

// Codes that change nothing here still push the settings once each, so five codes give five
// pushes.
TEST_F(AkceNastaveni, KodyBezUcinkuJenPosilaji) {
  using enum okno::Nastaveni;
  for (const okno::ZmenaVNastaveni z :
       {okno::ZmenaVNastaveni{Vzhled, 0}, {Vzhled, 1}, {ZachytitZkratku, 0}, {ZachytitZkratku, 4}, {VratitZkratku, 5}})
    zmenaNastaveni(z, u);
  EXPECT_EQ(poslano, 5);
  EXPECT_FALSE(ulozeno());
  // Comparing the encoded forms covers every encoded field at once, without naming them here.
  EXPECT_EQ(zaklad::zakodujJson(nastaveni::Ted()), zaklad::zakodujJson(Nastaveni{}));
  EXPECT_TRUE(ukony.empty());
}

// These codes only start a controller action and leave the settings file alone. Two of the seven,
// OdhlasitKonzoli and Odhlasit, lead to the same Ukon::Odhlaseni and skip the push, which leaves 7
// - 2 = 5 pushes.
TEST_F(AkceNastaveni, UkonyAplikaceOdhlaseniNeposila) {
  using enum okno::Nastaveni;
  for (const auto n :
       {KontrolaVerze, OdhlasitKonzoli, OtevritPortal, PrenosVsude, NahravaniVsude, Odhlasit, AutomatickeAktualizace})
    zmenaNastaveni({n}, u);
  EXPECT_EQ(ukony, (std::vector<Ukon>{Ukon::KontrolaVerze, Ukon::Odhlaseni, Ukon::OtevritPortal, Ukon::PrenosVsude,
                                      Ukon::NahravaniVsude, Ukon::Odhlaseni, Ukon::AutomatickeAktualizace}));
  EXPECT_EQ(poslano, 5);
  EXPECT_FALSE(ulozeno());
}

// The code carries no target value: the action asks for the opposite of what spoustiSePoPrihlaseni
// reports. From false it asks for true and fails with a status line; from true it asks for false
// and succeeds silently. Both ways end in a push, hence two.
TEST_F(AkceNastaveni, SpousteniPoPrihlaseniASelhani) {
  zmenaNastaveni({okno::Nastaveni::SpoustetPoStartu}, u);  // off → on fails here
  ASSERT_EQ(radky.size(), 1u);
  EXPECT_EQ(radky[0], "Spouštění po přihlášení se nepodařilo změnit: autostart nejde zapsat");
  spousteni = true;
  zmenaNastaveni({okno::Nastaveni::SpoustetPoStartu}, u);
  EXPECT_FALSE(spousteni);
  EXPECT_EQ(radky.size(), 1u);
  EXPECT_EQ(poslano, 2);
}

TEST_F(AkceNastaveni, VraceniZkratek) {
  // The callback's true asks Zmen to save; both overrides must be stored before the resets can be
  // told apart.
  ASSERT_TRUE(nastaveni::Zmen([](Nastaveni& n) {
    n.Zkratky["hledat"] = {true, false, true, 70};
    n.Zkratky["zavrit"] = {true, false, true, 81};
    return true;
  }));
  // The choice is the catalogue slot, and only that slot's override is erased from the map, which
  // puts its default back in force.
  zmenaNastaveni({okno::Nastaveni::VratitZkratku, 2}, u);  // "zavrit"
  EXPECT_EQ(nastaveni::Ted().Zkratky.count("zavrit"), 0u);
  EXPECT_EQ(nastaveni::Ted().Zkratky.count("hledat"), 1u);
  zmenaNastaveni({okno::Nastaveni::VratitZkratky}, u);
  EXPECT_TRUE(nastaveni::Ted().Zkratky.empty());
  // Nothing left to reset: it still saves and says so.
  std::filesystem::remove(slozka / "nastaveni.json");
  zmenaNastaveni({okno::Nastaveni::VratitZkratky}, u);
  EXPECT_TRUE(ulozeno());
  // The single reset is silent on success; the two full resets add one line each.
  EXPECT_EQ(radky, (std::vector<std::string>{"Zkratky jsou zase výchozí.", "Zkratky jsou zase výchozí."}));
}

// Makes each save fail and checks that the status line names what was being saved: a setting, one
// shortcut or all of them.
TEST_F(AkceNastaveni, SelhaniUlozeniMaSvujText) {
  // The temporary stream closes at the end of this statement, so the file is already on disk when
  // the path below it is opened.
  std::ofstream(slozka / "soubor") << "x";
  nastaveni::Otevri(
      (std::filesystem::path(slozka / "soubor") / "profil").string());  // a file stands where the folder goes
  zmenaNastaveni({okno::Nastaveni::ZvukNaZadost}, u);
  zmenaNastaveni({okno::Nastaveni::VratitZkratku, 0}, u);
  zmenaNastaveni({okno::Nastaveni::VratitZkratky}, u);
  ASSERT_EQ(radky.size(), 4u);
  EXPECT_TRUE(radky[0].starts_with("Nastavení se nepodařilo uložit: ")) << radky[0];
  EXPECT_TRUE(radky[1].starts_with("Zkratku se nepodařilo uložit: ")) << radky[1];
  EXPECT_TRUE(radky[2].starts_with("Zkratky se nepodařilo uložit: ")) << radky[2];
  EXPECT_EQ(radky[3], "Zkratky jsou zase výchozí.");
  // A failed save still pushes, so the window is sent the settings again after each of the three
  // actions.
  EXPECT_EQ(poslano, 3);
}

// Two slot numberings meet here. Catalogue slot 2 is "zavrit", which the remote screen knows as
// slot 0, so its shortcut is looked up in vRelaci[0].
TEST_F(AkceNastaveni, ZachyceniZkratky) {
  zachycenaZkratka(5, 70, true, false, false, u);
  zachycenaZkratka(-1, 70, true, false, false, u);
  EXPECT_TRUE(radky.empty());
  EXPECT_TRUE(vRelaci.empty()) << "an unknown slot pushes nothing";

  // Ctrl+K belongs to "hledat": refused, the window gets the stored (default) shortcut back.
  zachycenaZkratka(2, 75, true, false, false, u);
  ASSERT_EQ(radky.size(), 1u);
  EXPECT_TRUE(radky[0].starts_with("Tuhle zkratku už má „")) << radky[0];
  EXPECT_EQ(vRelaci[0], (nastaveni::Zkratka{true, false, false, 87}));
  EXPECT_FALSE(ulozeno());

  // The arguments come as slot, key, ctrl, shift, alt, while a stored Zkratka lists ctrl, shift,
  // alt, key.
  zachycenaZkratka(2, 81, true, false, true, u);
  EXPECT_EQ(radky.size(), 1u);
  EXPECT_TRUE(ulozeno());
  EXPECT_EQ(nastaveni::Ted().Zkratka("zavrit"), (nastaveni::Zkratka{true, false, true, 81}));
  EXPECT_EQ(vRelaci[0], (nastaveni::Zkratka{true, false, true, 81}));
  // The map is keyed by remote slot, so repeated pushes overwrite each other and the size counts
  // distinct slots.
  EXPECT_EQ(vRelaci.size(), 3u) << "zavrit, monitory and cela_obrazovka reach the remote screen";
}

TEST_F(AkceNastaveni, ObrazNastaveniDoOkna) {
  okno::zkouska::SOknem s;
  prihlasen = true;
  spousteni = true;
  ASSERT_TRUE(nastaveni::Zmen([](Nastaveni& n) {
    n.Kvalita = 2;
    // The key is 0 but the modifiers are set, so this still counts as an override, unlike the
    // wholly empty one in the next test.
    n.Zkratky["monitory"] = {true, false, true, 0};
    return true;
  }));
  // This is the free function under test, not the counting lambda of the same name inside `u`.
  posliNastaveni(u);
  auto p = s.okno->jen<okno::zpravy::Predvolby>();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].poPrihlaseni);
  EXPECT_FALSE(p[0].naPozadi);  // nothing stored and a technician signed in
  EXPECT_EQ(p[0].kvalita, 2);
  auto z = s.okno->jen<okno::zpravy::Zkratka>();
  // All five catalogue shortcuts are sent, although only one has an override.
  ASSERT_EQ(z.size(), 5u);
  EXPECT_TRUE(z[3].alt);
  EXPECT_TRUE(z[3].zmenena);
  EXPECT_EQ(vRelaci[1], (nastaveni::Zkratka{true, false, true, 0}));
  auto d = s.okno->jen<okno::zpravy::Zarizeni>();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].texty, (std::array<std::string, 3>{sys::JmenoPocitace(), verze::Popis(), ""}));
}

// Works on a local Nastaveni, so neither an opened folder nor a window is needed.
TEST(ZkratkyProOkno, UcinnaZkratkaAZmena) {
  Nastaveni n;
  n.Zkratky["hledat"] = {};                                  // empty override: the default
  n.Zkratky["cela_obrazovka"] = {false, false, false, 122};  // same as the default: not changed
  n.Zkratky["zavrit"] = {true, true, false, 87};
  auto z = zkratkyProOkno(n);
  ASSERT_EQ(z.size(), 5u);
  EXPECT_EQ(z[0].klavesa, 75);
  EXPECT_FALSE(z[0].zmenena);
  EXPECT_EQ(z[1].druh, nastaveni::Cislice);
  EXPECT_TRUE(z[2].shift);
  EXPECT_TRUE(z[2].zmenena);
  // `zmenena` means that the effective shortcut differs from the default, not that an override
  // exists.
  EXPECT_FALSE(z[4].zmenena);
  EXPECT_EQ(z[4].slot, 4);
  EXPECT_EQ(slotVRelaci("hledat"), -1);
  EXPECT_EQ(slotVRelaci("monitory"), 1);

  auto p = predvolby(Nastaveni{}, true, true);
  EXPECT_TRUE(p.poPrihlaseni);
  EXPECT_FALSE(p.naPozadi);
  EXPECT_TRUE(p.ptatSePrepsani);
  // With nothing stored, running in the background follows the sign-in: on without a technician,
  // off with one.
  EXPECT_TRUE(predvolby(Nastaveni{}, false, false).naPozadi);
}
