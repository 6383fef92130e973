/*
 * Drives the console against a test portal and checks both the requests it sends and what reaches
 * the window. A test sets the portal's answers, usually signs a technician in, calls an action and
 * reads the fixture's records, which the hooks fill under the mutex m. The fixture gives no task
 * hook, so follow-up loads finish before the action returns. Tests of the history build a second
 * console with the query and row hooks added, and those of overlapping requests hold one answer
 * back with a promise while another goes through.
 */
#include "aplikace/technik/konzole.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "testy/cekani.hpp"

namespace aplikace {
namespace {

// Files are off and recording is on, so the first toggle of files turns them on and the first
// toggle of recording turns it off.
const char* const Spravce =
    R"({"jmeno":"Jana","email":"j@f.cz","admin":true,"organizace":{"soubory_vsude":false,"nahravani_vsude":true,"volby":{}}})";

class KonzolePortal : public SmerovanyPortal {
 protected:
  void SetUp() override {
    SmerovanyPortal::SetUp();
    odpovez("GET /api/aplikace/ja", testy::Odpoved::json(Spravce));
  }
  // A technician signed in with a stored token.
  void prihlas() {
    ASSERT_TRUE(portal::UlozToken("tok"));
    prihlaseni.prihlasSeTise();
    ASSERT_NE(prihlaseni.klient(), nullptr);
  }
  // The hooks lock m because some tests call the console from a second thread.
  OknoKonzole okno() {
    OknoKonzole o;
    o.stav = [this](const std::string& t) {
      std::lock_guard g(m);
      stav.push_back(t);
    };
    o.selhani = [this](const std::string& t) {
      std::lock_guard g(m);
      stav.push_back("✗ " + t);
    };
    o.ohlasDotaz = [this](const zaklad::Chyba* c) {
      std::lock_guard g(m);
      dotazy.push_back(c == nullptr);
    };
    o.stroje = [this](const std::vector<okno::Stroj>& r) {
      std::lock_guard g(m);
      radky.push_back(r);
    };
    // Machine 2 always counts as running here, which its row shows as Bezi.
    o.beziciStroje = [] { return std::set<std::int64_t>{2}; };
    o.pozvanka = [this](const std::string& t) {
      std::lock_guard g(m);
      pozvanka = t;
    };
    o.doSchranky = [this](const std::string& t) {
      std::lock_guard g(m);
      schranka = t;
    };
    o.volbaOrganizace = [this](std::string_view k, const portal::VolbaOrganizace& v) {
      std::lock_guard g(m);
      volby.emplace_back(std::string(k), v);
    };
    o.prehled = [this](const okno::Prehled& p, const std::vector<std::int64_t>& n) {
      std::lock_guard g(m);
      prehledy.push_back(p);
      nedavne = n;
    };
    return o;
  }

  std::vector<std::string> stav;
  std::vector<bool> dotazy;
  std::vector<std::vector<okno::Stroj>> radky;
  std::string pozvanka, schranka;
  std::vector<std::pair<std::string, portal::VolbaOrganizace>> volby;
  std::vector<okno::Prehled> prehledy;
  std::vector<std::int64_t> nedavne;
  Prihlaseni prihlaseni{server.adresa(), {}, hodiny};
  Konzole konzole{prihlaseni, okno(), hodiny};
};

// Three machines: 1 and 3 reachable, 2 asleep. Only the note of machine 1 varies, and the doubled
// braces are how fmt writes a single one.
std::string seznam(const char* poznamka) {
  return fmt::format(
      R"({{"stroje":[{{"id":1,"nazev":"A","dostupny":true,"poznamka":"{}"}},)"
      R"({{"id":2,"nazev":"B","dostupny":false,"proc_ne":"uspaný"}},{{"id":3,"nazev":"C","dostupny":true}}]}})",
      poznamka);
}

TEST_F(KonzolePortal, SeznamStrojuHlasiJenViditelnouZmenu) {
  EXPECT_FALSE(konzole.nactiStroje());  // nobody signed in: no call
  EXPECT_EQ(pocetNa("GET", "/api/aplikace/stroje"), 0u);
  prihlas();

  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(seznam("")));
  // The first load has nothing to compare with and counts as a change; the same answer again does
  // not.
  EXPECT_TRUE(konzole.nactiStrojeSHlasenim(false));
  EXPECT_FALSE(konzole.nactiStrojeSHlasenim(false));
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(seznam("nová")));
  // The note is not part of the fingerprint, so the load returns false although its text changed.
  EXPECT_FALSE(konzole.nactiStrojeSHlasenim(false));
  ASSERT_EQ(radky.size(), 3u);
  EXPECT_EQ(radky.back()[0].Poznamka, "nová");  // the rows went out all the same
  EXPECT_EQ(radky.back()[1].Popis, "uspaný");
  EXPECT_TRUE(radky.back()[1].Bezi);

  // A failed quiet load tells only the indicator; a notifying one the status line too.
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(R"({"error":"údržba"})", 503));
  EXPECT_FALSE(konzole.nactiStrojeSHlasenim(false));
  EXPECT_EQ(radky.size(), 3u);
  EXPECT_TRUE(stav.empty());
  // One entry for each load since the sign-in: three answered, one failed. The call made without a
  // client left none.
  EXPECT_EQ(dotazy, (std::vector<bool>{true, true, true, false}));
  EXPECT_FALSE(konzole.nactiStroje());
  ASSERT_EQ(stav.size(), 1u);
  EXPECT_EQ(stav[0].rfind("Seznam strojů se nepodařilo načíst: ", 0), 0u) << stav[0];
}

TEST_F(KonzolePortal, Poznamka) {
  prihlas();
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(seznam("")));
  // No answer is set for the note of machine 7 yet, so the saving fails and no reload follows.
  konzole.ulozPoznamku(7, "nový disk");
  EXPECT_TRUE(stav.at(0).starts_with("✗ poznámku se nepodařilo uložit: ")) << stav.at(0);
  EXPECT_TRUE(radky.empty());

  odpovez("PATCH /api/aplikace/stroje/7/poznamka", testy::Odpoved::json("{}"));
  konzole.ulozPoznamku(7, "nový disk");
  // The last request is the reload, so the note's own is the second from the end.
  EXPECT_EQ(server.pozadavky().at(server.pocet() - 2).telo, R"({"poznamka":"nový disk"})");
  EXPECT_EQ(radky.size(), 1u);  // reloaded
}

TEST_F(KonzolePortal, Pozvanka) {
  konzole.pozviPocitac();
  EXPECT_EQ(stav.back(), "Nejdřív se přihlas jako technik.");

  odpovez("GET /api/aplikace/ja", testy::Odpoved::json(R"({"jmeno":"Jana","smi_pozvat":false})"));
  prihlas();
  konzole.pozviPocitac();
  EXPECT_EQ(stav.back(), "Pozvánky vám může povolit správce na webu.");
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/pozvanka"), 0u);

  odpovez("GET /api/aplikace/ja", testy::Odpoved::json(Spravce));
  // Signing in again reads the new profile. With the right granted but no answer set for the
  // invitation, the call reaches the portal and fails.
  prihlaseni.prihlasSeTise();
  konzole.pozviPocitac();
  EXPECT_TRUE(stav.back().starts_with("✗ ")) << stav.back();

  // An empty group and a named one lead to different endings of the status text; the link goes to
  // the window and the clipboard in both.
  const std::pair<const char*, const char*> skupiny[] = {{"", "bez skupiny"}, {"Praha", "do skupiny Praha"}};
  for (const auto& [skupina, text] : skupiny) {
    odpovez("POST /api/aplikace/pozvanka",
            testy::Odpoved::json(
                fmt::format(R"({{"kod":"abcd1234","odkaz":"https://p/i/abcd1234","skupina":"{}"}})", skupina)));
    konzole.pozviPocitac();
    EXPECT_EQ(stav.back(), fmt::format("Pozvánka zkopírována · {}", text));
    EXPECT_EQ(schranka, "https://p/i/abcd1234");
    EXPECT_EQ(pozvanka, "https://p/i/abcd1234");
    EXPECT_EQ(server.posledni().telo, "");
  }
}

TEST_F(KonzolePortal, PrepinaceOrganizace) {
  konzole.prepniSouboryVsude();  // nobody signed in
  EXPECT_TRUE(volby.empty());
  prihlas();

  odpovez("PATCH /api/aplikace/organizace/soubory", testy::Odpoved::json(R"({"error":"zamčeno"})", 409));
  // The refused switch is still sent to the window, with its old value off and the mode it had.
  konzole.prepniSouboryVsude();
  EXPECT_TRUE(stav.back().starts_with("Přenos souborů se nepodařilo změnit: ")) << stav.back();
  ASSERT_EQ(volby.size(), 1u);
  EXPECT_FALSE(volby[0].second.Hodnota);
  EXPECT_EQ(volby[0].second.Rezim, "vynuceno");
  EXPECT_TRUE(volby[0].second.SmiMenit);

  odpovez("PATCH /api/aplikace/organizace/soubory", testy::Odpoved::json(R"({"rezim":"vychozi"})"));
  konzole.prepniSouboryVsude();
  EXPECT_EQ(stav.back(), "Přenos souborů je zapnutý na všech strojích.");
  EXPECT_TRUE(volby.back().second.Hodnota);
  EXPECT_EQ(volby.back().second.Rezim, "vychozi");
  EXPECT_TRUE(prihlaseni.prepinace().soubory.Hodnota);

  odpovez("PATCH /api/aplikace/organizace/nahravani", testy::Odpoved::json(R"({"rezim":""})"));
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(seznam("")));
  // Recording was on, so this turns it off; without a task hook the reload is done when the call
  // returns.
  konzole.prepniNahravaniVsude();
  EXPECT_EQ(stav.back(), "Automatické nahrávání je vypnuté na všech strojích.");
  EXPECT_EQ(volby.back().first, "nahravani_vsude");
  EXPECT_FALSE(volby.back().second.Hodnota);
  EXPECT_EQ(volby.back().second.Rezim, "vychozi");  // an empty mode keeps the one stored
  EXPECT_EQ(radky.size(), 1u);                      // the list reloads after a recording switch

  // Not an administrator: the switches are not offered.
  odpovez("GET /api/aplikace/ja", testy::Odpoved::json(R"({"jmeno":"Jana","organizace":{"volby":{}}})"));
  prihlaseni.prihlasSeTise();
  // An equal request count proves that the hidden switch stopped the action before it reached the
  // portal.
  const auto pred = server.pocet();
  konzole.prepniNahravaniVsude();
  EXPECT_EQ(server.pocet(), pred);
}

// A toggle of one switch, answered after the other switch was toggled meanwhile, leaves that other
// switch as it now is.
TEST_F(KonzolePortal, PrepinacNevraciDruhy) {
  prihlas();
  std::promise<void> pust;
  auto pusteno = pust.get_future().share();
  // Only the files answer waits for pusteno. The machine list answer serves the reload that
  // follows the recording switch.
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/organizace/soubory") {
      pusteno.wait();
      return testy::Odpoved::json(R"({"rezim":"vychozi"})");
    }
    if (r.cesta == "/api/aplikace/organizace/nahravani") return testy::Odpoved::json(R"({"rezim":"vychozi"})");
    return testy::Odpoved::json(R"({"stroje":[]})");
  });
  std::thread soubory([&] { konzole.prepniSouboryVsude(); });
  // Once the request is at the portal, the first toggle has already taken its snapshot with
  // recording still on; writing that whole snapshot back would undo the next call.
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("PATCH", "/api/aplikace/organizace/soubory") == 1; }));
  konzole.prepniNahravaniVsude();
  EXPECT_FALSE(prihlaseni.prepinace().nahravani.Hodnota);
  pust.set_value();
  soubory.join();
  const auto p = prihlaseni.prepinace();
  EXPECT_TRUE(p.soubory.Hodnota);
  EXPECT_FALSE(p.nahravani.Hodnota) << "the recording switch was turned back";
  std::lock_guard g(m);
  // The recording switch finished first, so the files switch is the second entry.
  ASSERT_EQ(volby.size(), 2u);
  EXPECT_EQ(volby[1].first, "soubory_vsude");
  EXPECT_TRUE(volby[1].second.Hodnota);
}

TEST_F(KonzolePortal, Prehled) {
  prihlas();
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(seznam("")));
  // The machine counts of the overview come from this load: two reachable of three.
  konzole.nactiStrojeSHlasenim(false);
  odpovez(
      "GET /api/aplikace/prehled",
      testy::Odpoved::json(
          R"({"relaci_dnes":3,"relaci_vcera":5,"vteriny_dnes":3661,"bezicich":1,)"
          R"("posledni":[{"id":9,"stroj_id":3},{"id":8,"stroj_id":0},{"id":7,"stroj_id":3},{"id":6,"stroj_id":1}]})"));
  EXPECT_TRUE(konzole.nactiPrehled());
  ASSERT_EQ(prehledy.size(), 1u);
  EXPECT_EQ(prehledy[0].RelaciDnes, 3);
  EXPECT_EQ(prehledy[0].RelaciVcera, 5);
  // 3661 s are 3600 + 60 + 1; the last second is not shown.
  EXPECT_EQ(prehledy[0].Cas, "1 h 1 min");
  EXPECT_EQ(prehledy[0].StrojuDostupnych, 2);
  EXPECT_EQ(prehledy[0].StrojuCelkem, 3);
  // The sessions name machines 3, 0, 3 and 1; the zero and the repeated 3 are left out and the
  // order stays.
  EXPECT_EQ(nedavne, (std::vector<std::int64_t>{3, 1}));
  // The same overview again returns false but is still sent, so prehledy has two entries below;
  // the failed load adds none and leaves the status line alone.
  EXPECT_FALSE(konzole.nactiPrehled());

  odpovez("GET /api/aplikace/prehled", testy::Odpoved::json(R"({"error":"x"})", 500));
  EXPECT_FALSE(konzole.nactiPrehled());
  EXPECT_EQ(prehledy.size(), 2u);
  EXPECT_TRUE(stav.empty());
}

// The overview counts and the history rows mark reachable the machines of the last list loaded:
// a reload replaces what an earlier one said, a failed one leaves it.
TEST_F(KonzolePortal, DostupnostStrojuVPrehleduAHistorii) {
  prihlas();
  odpovez("GET /api/aplikace/prehled", testy::Odpoved::json("{}"));
  // The sessions belong to machines 1 to 3, to 9, which neither list contains, and to 0.
  odpovez("GET /api/aplikace/relace?kdy=7&na_strance=10&strana=1&tym=1",
          testy::Odpoved::json(R"({"relace":[{"id":11,"stroj_id":1},{"id":12,"stroj_id":2},{"id":13,"stroj_id":3},)"
                               R"({"id":14,"stroj_id":9},{"id":15,"stroj_id":0}]})"));
  std::map<int, bool> dostupne;  // history rows by machine
  OknoKonzole o = okno();
  o.dotazRelaci = [] { return okno::DotazRelaci{.Stranka = 1, .NaStranku = 10, .Kdy = "7"}; };
  o.relace = [&](const std::vector<okno::MinulaRelace>& r, int, const auto&, const auto&) {
    dostupne.clear();
    for (const auto& m : r) dostupne[m.StrojId] = m.Dostupny;
  };
  Konzole k{prihlaseni, o, hodiny};
  using Pohled = std::tuple<int, int, std::map<int, bool>>;  // reachable, listed, history rows
  // nactiPrehled sends the overview even when it is unchanged, so back() shows the current counts
  // each time.
  const auto pohled = [&] {
    k.nactiPrehled();
    k.nactiStrankuRelaci();
    return Pohled{prehledy.back().StrojuDostupnych, prehledy.back().StrojuCelkem, dostupne};
  };
  // Before the first load no machine is known, so every row is unreachable.
  const std::map<int, bool> nic{{1, false}, {2, false}, {3, false}, {9, false}, {0, false}};
  EXPECT_EQ(pohled(), (Pohled{0, 0, nic}));

  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(seznam("")));
  ASSERT_TRUE(k.nactiStroje());
  const Pohled prvni{2, 3, {{1, true}, {2, false}, {3, true}, {9, false}, {0, false}}};
  EXPECT_EQ(pohled(), prvni);

  odpovez("GET /api/aplikace/stroje",
          testy::Odpoved::json(
              R"({"stroje":[{"id":1,"nazev":"A","dostupny":false},{"id":2,"nazev":"B","dostupny":true}]})"));
  ASSERT_TRUE(k.nactiStroje());
  // Machine 3 is missing from the second list and must lose the mark it had.
  const Pohled druhy{1, 2, {{1, false}, {2, true}, {3, false}, {9, false}, {0, false}}};
  EXPECT_EQ(pohled(), druhy);

  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(R"({"error":"údržba"})", 503));
  EXPECT_FALSE(k.nactiStroje());
  EXPECT_EQ(pohled(), druhy);
}

// Two quick page changes: the first answer, arriving after the second request went out, is dropped.
TEST_F(KonzolePortal, HistorieBereJenNejnovejsiOdpoved) {
  prihlas();
  std::promise<void> pust;
  auto pusteno = pust.get_future().share();
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    // The ampersand keeps the match to page 1 alone; strana=10 would not fit.
    if (r.cesta.find("strana=1&") != std::string::npos) {
      pusteno.wait();
      return testy::Odpoved::json(R"({"relace":[{"id":1,"nazev":"stará"}],"celkem":1})");
    }
    return testy::Odpoved::json(
        R"({"relace":[{"id":2,"nazev":"nová"}],"celkem":21,"zakaznici":["Novák"],"technici":[]})");
  });
  std::vector<std::pair<std::string, int>> stranky;
  // Read on the helper thread and written by the test, hence atomic.
  std::atomic<int> stranka{1};
  OknoKonzole o = okno();
  o.dotazRelaci = [&] { return okno::DotazRelaci{.Stranka = stranka, .NaStranku = 20, .Kdy = "7"}; };
  o.relace = [&](const std::vector<okno::MinulaRelace>& r, int celkem, const auto&, const auto&) {
    std::lock_guard g(m);
    stranky.emplace_back(r.at(0).Nazev, celkem);
  };
  Konzole k{prihlaseni, o, hodiny};
  std::thread prvni([&] { k.nactiStrankuRelaci(); });
  ASSERT_TRUE(testy::pockej([&] { return server.pocet() >= 2; }));  // the sign-in and page 1
  stranka = 2;
  // Page 2 is answered fully while page 1 still waits, so the request counter has moved on when
  // page 1 returns.
  k.nactiStrankuRelaci();
  pust.set_value();
  prvni.join();
  EXPECT_EQ(stranky, (std::vector<std::pair<std::string, int>>{{"nová", 21}}));
  EXPECT_EQ(server.posledni().cesta.find("/api/aplikace/relace?"), 0u);
  // The true passed to StrankaHistorie shows up as tym=1 in the request.
  for (const auto& r : server.pozadavky()) {
    if (r.cesta.starts_with("/api/aplikace/relace")) { EXPECT_NE(r.cesta.find("tym=1"), std::string::npos) << r.cesta; }
  }

  server.nastavObsluhu([](const testy::Pozadavek&) { return testy::Odpoved::json(R"({"error":"x"})", 500); });
  k.nactiStrankuRelaci();
  EXPECT_TRUE(stav.back().starts_with("Historii se nepodařilo načíst: ")) << stav.back();
}

TEST_F(KonzolePortal, HistorieJenVeViditelneSekci) {
  prihlas();
  odpovez("GET /api/aplikace/relace?kdy=7&na_strance=10&strana=1&tym=1", testy::Odpoved::json(R"({"relace":[]})"));
  int nacteni = 0;
  OknoKonzole o = okno();
  o.dotazRelaci = [] { return okno::DotazRelaci{.Stranka = 1, .NaStranku = 10, .Kdy = "7"}; };
  o.relace = [&](const auto&, int, const auto&, const auto&) { ++nacteni; };
  Konzole k{prihlaseni, o, hodiny};
  // The open section starts at 0, so this loads nothing.
  k.nactiRelaceKdyzJsouVidet();
  k.prepnutaSekce(1);
  k.nactiRelaceKdyzJsouVidet();
  EXPECT_EQ(nacteni, 0);
  // Opening section 2 loads at once; the later call loads again because the section stays open.
  k.prepnutaSekce(2);
  EXPECT_EQ(nacteni, 1);
  k.nactiRelaceKdyzJsouVidet();
  EXPECT_EQ(nacteni, 2);
}

}  // namespace
}  // namespace aplikace
