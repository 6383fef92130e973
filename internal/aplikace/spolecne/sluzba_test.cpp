// The application's service calls against a real socket of roura whose handler records what came.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

namespace {

using aplikace::zkousky::Sluzba;
using zaklad::Json;

// Reduces a result of any type to its error text, empty on success, so that different calls fit
// into one table.
template <class T>
std::string chyba(const zaklad::Vysledek<T>& r) {
  return r ? "" : r.error().text();
}

// Spelled out rather than taken from ChybaSluzbaNebezi, so a change of the wording fails the test.
const std::string Nebezi = "služba Vorlanex neběží — zkuste přeinstalovat aplikaci";

TEST(SluzbaAplikace, SluzbaNebezi) {
  testy::DocasnaSlozka k;
  // Points the client at a path where nothing listens. The setting is global, so the last line of
  // the test has to put the usual name back for the tests that follow.
  sprava::NastavRouru(k / "zadna");
  EXPECT_FALSE(aplikace::sluzbaOdpovida());
  std::vector<std::string> stavy;
  // The calls run while this table is being built; the loop below only compares the texts already
  // collected.
  const std::vector<std::pair<const char*, std::string>> pripady = {
      {"volba-nacti", chyba(aplikace::nactiVolbu())},
      {"vypni", chyba(aplikace::vypniTrvalyStroje())},
      {"volba-uloz", chyba(aplikace::ulozVolbu(true, {{"obraz", true}}))},
      {"pristup-nacti", chyba(aplikace::nactiPristupStroje())},
      {"pristup-uloz", chyba(aplikace::ulozPristupStroje({{"obraz", true}}))},
      {"kdo-ma-pristup", chyba(aplikace::nactiKdoMaPristup())},
      {"nastav-technika", chyba(aplikace::nastavTechnikaStroje(7, "odeber", {}))},
      {"sparuj", chyba(aplikace::sparujPozvankou("abcd", [&](std::string_view t) { stavy.emplace_back(t); }))},
  };
  for (auto& [druh, text] : pripady) EXPECT_EQ(text, Nebezi) << druh;
  // The pairing showed its start only.
  EXPECT_EQ(stavy, std::vector<std::string>{"Přidávám počítač…"});
  sprava::NastavRouru(std::string(roura::JmenoRoury));
}

// Checks what goes over the socket. Requests are numbered in order of arrival: 0 is "stav", 1
// "volba-nacti", 2 "volba-uloz", and 3 and 4 are the two "nastav-technika" calls.
TEST(SluzbaAplikace, DataPrikazu) {
  Sluzba s;
  s.odpovedi["volba-nacti"] = Json{{"vyplnena", true}, {"prava", {{"obraz", true}, {"soubory", false}}}};
  s.odpovedi["kdo-ma-pristup"] = Json{{"firma", "Morvak"}, {"rezim", "vsichni"}};
  // Both commands return the same kind of record, so one prepared answer serves them.
  s.odpovedi["nastav-technika"] = s.odpovedi["kdo-ma-pristup"];

  EXPECT_TRUE(aplikace::sluzbaOdpovida());  // the answer "stav" carries nothing and still counts
  auto volba = aplikace::nactiVolbu();
  ASSERT_TRUE(volba);
  EXPECT_TRUE(volba->Vyplnena);
  EXPECT_EQ(volba->Prava, (portal::Prava{{"obraz", true}, {"soubory", false}}));
  ASSERT_TRUE(aplikace::ulozVolbu(false, {{"obraz", true}}));
  auto odebrano = aplikace::nastavTechnikaStroje(42, "odeber", {});
  ASSERT_TRUE(odebrano) << odebrano.error().text();
  EXPECT_EQ(odebrano->Firma, "Morvak");
  ASSERT_TRUE(aplikace::nastavTechnikaStroje(43, "prava", {{"soubory", true}}));

  EXPECT_EQ(s.data(2), (Json{{"vyplnena", false}, {"prava", {{"obraz", true}}}}));
  // A removal carries no rights at all.
  EXPECT_EQ(s.data(3), (Json{{"technik", 42}, {"akce", "odeber"}}));
  EXPECT_EQ(s.data(4), (Json{{"technik", 43}, {"akce", "prava"}, {"prava", {{"soubory", true}}}}));
}

TEST(SluzbaAplikace, Parovani) {
  Sluzba s;
  testy::ZachytLogu log;
  s.odpovedi["sparuj"] = Json{{"pridan", true}, {"uid", "u9"}, {"nazev", "Kancelář"}};
  std::vector<std::string> stavy;
  ASSERT_TRUE(aplikace::sparujPozvankou("AB-CD", [&](std::string_view t) { stavy.emplace_back(t); }));
  // The code is sent exactly as typed, with its dash and capitals.
  EXPECT_EQ(s.data(0), (Json{{"kod", "AB-CD"}}));
  EXPECT_EQ(stavy, (std::vector<std::string>{"Přidávám počítač…", "Hotovo. Technik se teď může připojit i bez vás."}));
  const auto r = log.radky();
  // Searches for the line instead of comparing the whole log, so other lines may be present.
  EXPECT_NE(std::find(r.begin(), r.end(), "trvalý přístup: spárováno jako u9\n"), r.end());
}

// Refusals of the service and a socket held by another process are not "reinstall".
TEST(SluzbaAplikace, CiziChybyBezPrekladu) {
  {
    // The inner block ends this service before the second one below is started.
    Sluzba s;
    s.odmitni = "tenhle počítač už trvalý přístup má";
    std::vector<std::string> stavy;
    EXPECT_EQ(chyba(aplikace::sparujPozvankou("x", [&](std::string_view t) { stavy.emplace_back(t); })), s.odmitni);
    // A refused pairing leaves just the progress line; the closing line belongs to success.
    EXPECT_EQ(stavy.size(), 1u);
    EXPECT_EQ(chyba(aplikace::vypniTrvalyStroje()), s.odmitni);
    EXPECT_EQ(chyba(aplikace::nactiVolbu()), s.odmitni);
  }
  // With true the socket exists but belongs to a stranger. That is a different error from a
  // missing socket, so the advice to reinstall must not appear.
  Sluzba cizi(true);
  const auto text = chyba(aplikace::nactiKdoMaPristup());
  EXPECT_TRUE(text.starts_with("rouru drží jiný proces než služba Vorlanex")) << text;
  EXPECT_FALSE(aplikace::sluzbaOdpovida());
  // Nothing arrived at the stranger: the client gives up before it sends the request.
  EXPECT_TRUE(cizi.prislo.empty());
}

TEST(SluzbaAplikace, OpravaInstalace) {
  // No installer is set at this point, so the repair fails before any step runs.
  EXPECT_EQ(chyba(aplikace::opravSluzbu("https://portal.example/")), "usazení aplikace není na téhle platformě hotové");

  testy::ZachytLogu log;
  aplikace::VolbyInstalace dostal;
  // The lambda refers to the local `dostal`, so it has to be unset before this test returns.
  aplikace::nastavInstalator([&](const aplikace::VolbyInstalace& v) -> zaklad::Vysledek<void> {
    // Copied because the options belong to the caller and are gone once opravSluzbu returns.
    dostal = v;
    v.Prubeh("kopíruji program");
    return zaklad::selhani("správce instalaci nepotvrdil");
  });
  // Two slashes at the end check that all of them are removed, not just one.
  EXPECT_EQ(chyba(aplikace::opravSluzbu("https://portal.example//")), "správce instalaci nepotvrdil");
  aplikace::nastavInstalator({});
  EXPECT_EQ(dostal.Seznameni, "https://portal.example/seznameni");
  EXPECT_FALSE(dostal.ZastupceNaPlose);
  EXPECT_TRUE(dostal.ZastupceVNabidce);
  EXPECT_FALSE(dostal.SpustitPoPrihlaseni);
  // The step reported through Prubeh reaches the log with its prefix; the installer's error adds
  // no line.
  EXPECT_EQ(log.radky(), std::vector<std::string>{"oprava instalace: kopíruji program\n"});
}

}  // namespace
