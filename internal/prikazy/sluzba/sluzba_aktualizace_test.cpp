// The service's hand-over end to end: a build served over HTTPS on loopback and signed with the
// test's own release key, checked and handed to a real watcher (a copy of the program itself, role
// `vymen`) that swaps it in through a stand-in of systemctl.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/zkousky_test.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba_predani_test.hpp"
#include "sprava/sprava.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/podpis.hpp"
#include "testy/prostredi.hpp"
#include "testy/spravce.hpp"
#include "verze/verze.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using sluzba_test::obsahuje;

using aktualizace::zkousky::precti;
using aktualizace::zkousky::sha256;

struct Predani : ::testing::Test {
  testy::DocasnaSlozka slozka;
  std::string data = slozka / "data", program = slozka / "opt/vorlanex";
  testy::SpravceSluzeb spravce{slozka / "spravce", program};
  testy::Promenna cesta{"PATH", spravce.slozka() + ":" + std::getenv("PATH")};
  testy::Vydavatel vydavatel{"Morvak, s.r.o.", slozka / "vydani.pem"};
  aktualizace::Vydani puvodni = aktualizace::vydani();
  verze::Hodnoty puvodniVerze = verze::Vestavene();
  testy::ZachytLogu log;

  void SetUp() override {
    fs::create_directories(slozka / "opt");
    fs::create_directories(data);
    fs::copy_file(VORLANEX, program);
    aktualizace::NastavVydani({vydavatel.certifikat(), "Morvak, s.r.o."});
    prikazy::nastavMistaVymeny(prikazy::MistaVymeny{program, aktualizace::Odpojeni::Relace, 1s});
    prikazy::zapomenPredani();
    verze::NastavVestavene({"1.0.0", "aaa", "2026-12-01T10:00:00Z"});
  }
  void TearDown() override {
    verze::NastavVestavene(puvodniVerze);
    prikazy::nastavMistaVymeny(std::nullopt);
    prikazy::zapomenPredani();
    aktualizace::NastavVydani(puvodni);
    if (HasFailure()) {
      for (const auto& r : log.radky()) std::fputs(r.c_str(), stdout);
      std::fputs(precti(data + "/aktualizace.log").c_str(), stdout);
    }
  }

  // A build: answers `verze` with `popis` (`verze -json` with `pole`); run as the service it writes
  // the marker (with `padne` once, and it dies 2 s later: after the watcher saw it start, before
  // its first look at the marker); anything run leaves a trace file.
  std::string sestaveni(
      const std::string& popis,
      const std::string& pole = R"({"verze":"9.9.9","otisk":"ccc","postaveno":"2026-12-20T10:00:00Z"})",
      bool padne = false) {
    return "#!/bin/sh\ntouch " + slozka / "spusteno" + "\nif [ \"$1 $2\" = 'verze -json' ]; then echo '" + pole +
           "'; exit 0; fi\nif [ \"$1\" = verze ]; then echo '" + popis +
           "'; exit 0; fi\nwhile :; do printf '{\"verze\":\"9.9.9\",\"otisk\":\"ccc\",\"postaveno\":"
           "\"2026-12-20T10:00:00Z\",\"kdy\":\"%s\"}' \"$(date +%Y-%m-%dT%H:%M:%S%:z)\" > " +
           data + "/z.n && mv " + data + "/z.n " + data + "/zije.json; " + (padne ? "sleep 2; exit 1" : "sleep 0.2") +
           "; done\n";
  }

  // The files hand-overs from the application left in the update folder (their signatures too).
  std::vector<std::string> predane() {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(data + "/aktualizace")) {
      if (e.path().filename().string().starts_with("vorlanex-nova-z-aplikace")) r.push_back(e.path().filename());
    }
    return r;
  }
  // An error text with the random part of a handed-over build's name as "*".
  static std::string bezNahody(std::string t) {
    static const std::regex nahoda("vorlanex-nova-z-aplikace-[0-9a-f]{16}");
    return std::regex_replace(t, nahoda, "vorlanex-nova-z-aplikace-*");
  }
  // The watcher's last word in its log ("✓ …" or "✗ …"), waited for.
  std::string vysledekHlidace() {
    const std::string protokol = data + "/aktualizace.log";
    testy::vyckej(
        [&] {
          return precti(protokol).find("✓ ") != std::string::npos || precti(protokol).find("✗ ") != std::string::npos;
        },
        60s);
    const std::string p = precti(protokol);
    const auto i = std::min(p.find("✓ "), p.find("✗ "));
    return i == std::string::npos ? "" : p.substr(i, p.find('\n', i) - i);
  }

  // The application's hand-over of the file at `cesta` (its signature beside it, when there is one).
  zaklad::Vysledek<void> odAplikace(const std::string& cesta) {
    const int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC);
    sprava::PredanySoubor s(cesta, fd, fs::file_size(cesta), sprava::StropNoveVerze);
    s.Podpis = precti(cesta + ".podpis");
    return prikazy::AktualizujZeSouboru(s, data);
  }
};

TEST_F(Predani, StazeniOvereniAVymenaHlidacem) {
  testy::duverujTestoveCA();
  const std::string nova = sestaveni("9.9.9 · ccc · 20. 12. 2026 11:00");
  std::ofstream(slozka / "sestaveni") << nova;
  vydavatel.podepis(slozka / "sestaveni");
  const std::string podpis = precti(slozka / "sestaveni.podpis");
  testy::HttpsServer server(
      [&](const testy::Pozadavek& p) { return testy::Odpoved{.telo = p.cesta == "/vorlanex.podpis" ? podpis : nova}; });
  const std::string puvodniProgram = precti(program);
  portal::Nabidka n;
  n.Soubor = server.adresa() + "/vorlanex";
  n.Soucet = sha256(nova);
  int ohlaseno = 0;
  auto r = prikazy::proved(
      server.adresa() + "/", data, "u1", "k1", [&] { ++ohlaseno; }, n);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(ohlaseno, 1);
  EXPECT_TRUE(prikazy::vymenaPredana());
  EXPECT_EQ(server.posledni().hlavicka("X-Stroj"), "u1");
  EXPECT_EQ(server.posledni().hlavicka("X-Klic"), "k1");
  const auto radky = log.radky();
  EXPECT_TRUE(obsahuje(radky, "aktualizace: podepsáno Morvak, s.r.o."));
  EXPECT_TRUE(obsahuje(radky, "aktualizace: stažené sestavení se hlásí jako \"9.9.9 · ccc · 20. 12. 2026 11:00\""));

  // The watcher, detached, swaps and sees the new build's fresh marker.
  const std::string protokol = data + "/aktualizace.log";
  ASSERT_TRUE(testy::pockej(
      [&] {
        return precti(protokol).find("✓ ") != std::string::npos || precti(protokol).find("✗ ") != std::string::npos;
      },
      60s));
  EXPECT_NE(precti(protokol).find("=== výměna cz.morvak.vorlanex · hlídač "), std::string::npos);
  EXPECT_NE(precti(protokol).find("✓ hotovo, běží 9.9.9 · ccc · 2026-12-20T10:00:00Z"), std::string::npos)
      << precti(protokol);
  EXPECT_EQ(precti(program), nova);
  EXPECT_EQ(precti(data + "/aktualizace/vorlanex-predchozi"), puvodniProgram);
  EXPECT_NE(spravce.bezi().find(program), std::string::npos);

  // A second hand-over is refused before anything is copied; the new service cleans the watcher copy.
  auto znovu = odAplikace(slozka / "sestaveni");
  ASSERT_FALSE(znovu);
  EXPECT_EQ(znovu.error().text(), "služba se už aktualizuje sama");
  EXPECT_EQ(predane(), std::vector<std::string>{});
  ASSERT_TRUE(prikazy::uklidHlidace(data));
  EXPECT_FALSE(fs::exists(data + "/aktualizace/vorlanex-hlidac"));
  EXPECT_FALSE(prikazy::uklidHlidace(data));
}

// The machine's key goes only to its portal's own origin over https; a build elsewhere is fetched
// without it.
TEST_F(Predani, KlicStrojeJenPortalu) {
  testy::duverujTestoveCA();
  testy::HttpsServer server([&](const testy::Pozadavek&) { return testy::Odpoved{.telo = "sestaveni"}; });
  testy::HttpsServer jiny([&](const testy::Pozadavek&) { return testy::Odpoved{.telo = "{}"}; });
  const std::string port = server.adresa().substr(server.adresa().rfind(':'));
  struct Pripad {
    std::string portal;
    bool klic;
  };
  for (const auto& p :
       {Pripad{server.adresa(), true}, Pripad{jiny.adresa(), false}, Pripad{"http://127.0.0.1" + port, false}}) {
    SCOPED_TRACE(p.portal);
    portal::Nabidka n;
    n.Soubor = server.adresa() + "/vorlanex";
    n.Soucet = sha256("jine");  // the download fails after its request, nothing is handed over
    ASSERT_FALSE(prikazy::proved(p.portal, data, "u1", "k1", {}, n));
    EXPECT_EQ(server.posledni().hlavicka("X-Klic"), p.klic ? "k1" : "");
    EXPECT_EQ(server.posledni().hlavicka("X-Stroj"), p.klic ? "u1" : "");
  }
}

TEST_F(Predani, SestaveniZAplikaceOdmitnuto) {
  struct Pripad {
    const char* jmeno;
    std::string popis, pole;
    bool podepsat;
    std::string chyba;
    bool spusteno;
  };
  auto starsi = [&](const std::string& popis) {
    return "sestavení \"" + popis + "\" není novější než běžící \"" + verze::Popis() + "\"";
  };
  const std::string nova = data + "/aktualizace/vorlanex-nova-z-aplikace-*";
  const std::vector<Pripad> pripady = {
      {"nepodepsané", "9.9.9", "", false, "stažené sestavení není platně podepsané: ", false},
      {"už běží", verze::Popis(), "", true, "sestavení \"" + verze::Popis() + "\" už běží", true},
      {"mlčí", "", "", true, "zkouška " + nova + ": program se spustil, ale verzi neřekl", true},
      {"starší verze", "0.9.9 · ddd", R"({"verze":"0.9.9","otisk":"ddd","postaveno":"2027-01-01T10:00:00Z"})", true,
       starsi("0.9.9 · ddd"), true},
      {"stejná verze, dřívější", "1.0.0 · eee", R"({"verze":"1.0.0","otisk":"eee","postaveno":"2026-11-30T10:00:00Z"})",
       true, starsi("1.0.0 · eee"), true},
      {"stejná verze bez času", "1.0.0 · vývojová", R"({"verze":"1.0.0","otisk":"","postaveno":""})", true,
       starsi("1.0.0 · vývojová"), true},
      {"položky neřekne", "2.0.0 · fff", "2.0.0", true,
       "zkouška " + nova + ": sestavení neřeklo svou verzi po položkách", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    fs::remove(slozka / "spusteno");
    const std::string soubor = slozka / "z-aplikace";
    std::ofstream(soubor) << (p.pole.empty() ? sestaveni(p.popis) : sestaveni(p.popis, p.pole));
    fs::remove(soubor + ".podpis");
    if (p.podepsat) vydavatel.podepis(soubor);
    auto r = odAplikace(soubor);
    ASSERT_FALSE(r);
    EXPECT_TRUE(bezNahody(r.error().text()).starts_with(p.chyba)) << r.error().text();
    EXPECT_FALSE(prikazy::jeDocasna(r.error()));
    EXPECT_EQ(fs::exists(slozka / "spusteno"), p.spusteno);
    EXPECT_EQ(predane(), std::vector<std::string>{});
    EXPECT_FALSE(prikazy::vymenaPredana());
  }
  EXPECT_TRUE(spravce.zaznam().empty());  // nothing was stopped
}

// A second local request while the first one's build is being checked: it waits, is refused once
// the first started its watcher, and what the watcher installs is the first build, byte for byte.
TEST_F(Predani, DruhyPozadavekNezmeniCoSeUsadi) {
  const std::string a = slozka / "a", b = slozka / "b";
  // The first build's last check signals and then waits for the test.
  std::string prvni = sestaveni("9.9.9 · ccc · 20. 12. 2026 11:00");
  prvni.insert(prvni.find('\n') + 1, "if [ \"$1 $2\" = 'verze -json' ]; then touch " + slozka / "overuje" +
                                         "; i=0; while [ ! -e " + slozka / "pokracuj" +
                                         " ] && [ $i -lt 80 ]; do sleep 0.1; i=$((i+1)); done; fi\n");
  std::ofstream(a) << prvni;
  vydavatel.podepis(a);
  // The second: other bytes that would run as the service just as well.
  std::ofstream(b) << sestaveni("9.9.9 · ccc · 20. 12. 2026 11:00") + "# jiné\n";
  vydavatel.podepis(b);

  zaklad::Vysledek<void> ra, rb;
  std::thread ta([&] { ra = odAplikace(a); });
  ASSERT_TRUE(testy::pockej([&] { return fs::exists(slozka / "overuje"); }, 20s));
  std::atomic<pid_t> tidB{0};
  std::atomic<bool> hotovoB{false};
  std::thread tb([&] {
    tidB = static_cast<pid_t>(::syscall(SYS_gettid));
    rb = odAplikace(b);
    hotovoB = true;
  });
  const bool cekalo = testy::pockej([&] { return hotovoB || (tidB != 0 && testy::spiVJadru(tidB)); }, 20s);
  std::ofstream(slozka / "pokracuj") << "";
  ta.join();
  tb.join();
  ASSERT_TRUE(cekalo);
  ASSERT_TRUE(ra) << ra.error().text();
  ASSERT_FALSE(rb);
  EXPECT_EQ(rb.error().text(), "služba se už aktualizuje sama");

  EXPECT_EQ(vysledekHlidace(), "✓ hotovo, běží 9.9.9 · ccc · 2026-12-20T10:00:00Z");
  EXPECT_EQ(precti(program), prvni);
  EXPECT_EQ(predane(), std::vector<std::string>{});
}

// A build that writes its first marker and then dies is rolled back by the real watcher.
TEST_F(Predani, SestaveniCoPoStartuSpadneSeVrati) {
  // The program is moved aside and back, never rewritten: the same file comes back.
  auto uzel = [](const std::string& c) {
    struct stat st {};
    ::stat(c.c_str(), &st);
    return st.st_ino;
  };
  const auto puvodniProgram = uzel(program);
  const std::string soubor = slozka / "z-aplikace";
  std::ofstream(soubor) << sestaveni("9.9.9 · ccc · 20. 12. 2026 11:00",
                                     R"({"verze":"9.9.9","otisk":"ccc","postaveno":"2026-12-20T10:00:00Z"})", true);
  vydavatel.podepis(soubor);
  auto r = odAplikace(soubor);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(vysledekHlidace(),
            "✗ nová verze se neosvědčila (nová verze po první stopě nevydržela běžet 1s: služba je "
            "inactive), vrácena předchozí");
  EXPECT_EQ(uzel(program), puvodniProgram);
  EXPECT_NE(spravce.bezi().find(program), std::string::npos);
  // The failed build lies back in its own file until the next hand-over (or the version manager's
  // clean-up) of the service the watcher started again.
  ASSERT_EQ(predane().size(), 1u);
  prikazy::zapomenPredani();
  std::ofstream(soubor) << "#!/bin/sh\n";
  fs::remove(soubor + ".podpis");
  EXPECT_FALSE(odAplikace(soubor));
  EXPECT_EQ(predane(), std::vector<std::string>{});
}

}  // namespace
