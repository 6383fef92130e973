// The start and shutdown around a window that returns at once: the start runs in a child process,
// since the log takes over its standard output and error.
#include "aplikace/start.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "aplikace/spolecne/zapisnik.hpp"
#include "aplikace/spolecne/zkousky.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"

namespace fs = std::filesystem;

namespace {

using aplikace::zkousky::precti;

struct Start : ::testing::Test {
  testy::DocasnaSlozka beh, profil;
  testy::Promenna runtime{"XDG_RUNTIME_DIR", beh.cesta()};
  std::string log() const { return precti(profil / "aplikace.log"); }

  // Spust in a child process; its exit code.
  int spust(std::vector<std::string> argumenty, aplikace::Skorapka s) {
    argumenty.insert(argumenty.begin(), {"-profil", profil.cesta()});
    // The start's tasks call the portal: a closed port on this computer unless the test names one.
    if (std::ranges::find(argumenty, "-portal") == argumenty.end()) {
      argumenty.insert(argumenty.begin(), {"-portal", fmt::format("https://127.0.0.1:{}", testy::zavrenyPort())});
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) std::_Exit(aplikace::Spust(argumenty, s));
    int stav = 0;
    if (pid < 0 || ::waitpid(pid, &stav, 0) != pid || !WIFEXITED(stav)) return -1;
    return WEXITSTATUS(stav);
  }
};

}  // namespace

TEST_F(Start, PrvniInstanceDrziZamekAZnamkuJenPoDobuOkna) {
  // A log over the limit is cut at the start of the instance that runs.
  std::ofstream(profil / "aplikace.log") << std::string(aplikace::LimitZapisniku + 100, 'x');
  const std::string jmeno = aplikace::jmenoInstance(profil.cesta());
  aplikace::Skorapka s{.spust = [&](const std::vector<std::string>&, const std::string& j) {
                         // While the window runs: the marker is there and the lock is this instance's.
                         const bool znamka = fs::exists(profil / "bezi.znamka");
                         const bool zamceno = !aplikace::jedinaInstance(j, beh.cesta()).prvni;
                         return j == jmeno && znamka && zamceno ? 5 : 1;
                       },
                       .predej = {}};
  ASSERT_EQ(spust({}, s), 5);
  EXPECT_FALSE(fs::exists(profil / "bezi.znamka"));
  auto znovu = aplikace::jedinaInstance(jmeno, beh.cesta());
  EXPECT_TRUE(znovu.prvni);
  znovu.pust();
  const std::string l = log();
  EXPECT_LT(l.size(), aplikace::LimitZapisniku / 2 + 1000);
  EXPECT_NE(l.find("  ── spuštění, verze "), std::string::npos) << l;
  EXPECT_EQ(l.find("minule skončila"), std::string::npos);

  // A run that was killed left its marker: the next start reports it once in the log.
  std::ofstream(profil / "bezi.znamka") << "2026-01-01T00:00:00+01:00";
  ASSERT_EQ(spust({}, s), 5);
  EXPECT_NE(log().find("⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v aplikace.log."), std::string::npos);
  EXPECT_FALSE(fs::exists(profil / "bezi.znamka"));
}

TEST_F(Start, DruhaInstancePredaOdkazANeoreBeziciLog) {
  const std::string jmeno = aplikace::jmenoInstance(profil.cesta());
  auto prvni = aplikace::jedinaInstance(jmeno, beh.cesta());
  ASSERT_TRUE(prvni.prvni);
  const std::string velky(aplikace::LimitZapisniku + 100, 'x');
  struct Pripad {
    std::string odkaz, predano;
    bool bere;
    std::string radek;
  };
  const Pripad pripady[] = {
      {"vorlanex://pozvanka/abcdefgh", "vorlanex://pozvanka/abcdefgh", true, "  odkaz předán běžící aplikaci\n"},
      {"vorlanex://pozvanka/abcdefgh", "vorlanex://pozvanka/abcdefgh", false,
       "  ⚠ odkaz se běžící aplikaci předat nepodařilo\n"},
      // Codes of 9 to 64 characters are invitations too.
      {"vorlanex://pozvanka/k3m9x2p7q4", "vorlanex://pozvanka/k3m9x2p7q4", true, "  odkaz předán běžící aplikaci\n"},
      // No valid code: only "show the window".
      {"vorlanex://nic", "", true, ""},
      {"https://portal.example/pozvanka/ab23cd45", "", true, ""},
      {"vorlanex://pozvanka/" + std::string(65, 'a'), "", true, ""},
      {"", "", false, "  ⚠ běžící aplikaci se okno ukázat nepodařilo\n"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.odkaz + (p.bere ? " bere" : " nebere"));
    std::ofstream(profil / "aplikace.log", std::ios::trunc) << velky;
    aplikace::Skorapka s{.spust = [](const std::vector<std::string>&, const std::string&) { return 9; },
                         .predej = [&](const std::string& j, const std::string& odkaz) {
                           std::ofstream(beh / "predano") << j << "|" << odkaz;
                           return p.bere;
                         }};
    ASSERT_EQ(spust(p.odkaz.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.odkaz}, s), 0);
    EXPECT_EQ(precti(beh / "predano"), jmeno + "|" + p.predano);
    const std::string l = log();
    EXPECT_TRUE(l.starts_with(velky));  // appended to, never cut
    EXPECT_TRUE(l.ends_with("  aplikace už běží — tahle instance končí\n")) << l.substr(velky.size());
    if (!p.radek.empty()) {
      EXPECT_NE(l.find(p.radek), std::string::npos) << l.substr(velky.size());
    }
    EXPECT_FALSE(fs::exists(profil / "bezi.znamka"));
  }
  prvni.pust();
}

TEST_F(Start, SpatnyPrepinacKonciDrivNezSahneNaSoubory) {
  aplikace::Skorapka s{.spust = [](const std::vector<std::string>&, const std::string&) { return 9; }, .predej = {}};
  EXPECT_EQ(spust({"-nevim"}, s), 2);
  EXPECT_EQ(spust({"-portal", "ftp://portal.example"}, s), 2);
  EXPECT_TRUE(fs::is_empty(profil.cesta()));
  EXPECT_TRUE(fs::is_empty(beh.cesta()));
}
