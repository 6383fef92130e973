// The application closed while one of its tasks waits: for the administrator's prompt, for the
// service's answer, for an update's last steps. The application is this test program run again as
// a process of its own (the real start and window on a private X server, the product's installation
// hooks), so a wait that holds its end shows as a process that does not end.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/zkousky_test.hpp"
#include "aplikace/start.hpp"
#include "aplikace/usazeni.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/aplikace.hpp"
#include "portal/stav.hpp"
#include "roura/roura.hpp"
#include "sluzba/sluzba.hpp"
#include "sprava/sprava.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/podpis.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"
#include "verze/verze.hpp"
#include "zaklad/http.hpp"

#include "aplikace_test.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the closed application was waiting for: the administrator's prompt of an installation or of
// an uninstallation, the service, an update.
enum class Ceka { Instalace, Odinstalace, Sluzba, Aktualizace };

// `co` into file `jmeno` of folder `kde`, whole at once.
void zapis(const std::string& kde, const std::string& jmeno, const std::string& co) {
  std::ofstream(kde + "/" + jmeno + "~") << co;
  fs::rename(kde + "/" + jmeno + "~", kde + "/" + jmeno);
}

// The application's side, when VORLANEX_CEKA (a Ceka as a number) is set: the folder
// VORLANEX_CEKA_KDE holds its profile ("profil"), the root of its installation ("koren"), the
// stand-in pkexec ("pkexec") and the service's socket ("sluzba", held by process
// VORLANEX_CEKA_DRZITEL), or the release certificate ("vydani.pem", as a released build 1.0.0).
// Once the window is there its id goes to "okno" (after the installation or uninstallation was
// asked for, when the prompt is the wait). It ends with the start's exit code.
class AplikaceCeka : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* pripad = std::getenv("VORLANEX_CEKA");
    if (!pripad) return;
    const auto ceka = static_cast<Ceka>(std::atoi(pripad));
    const std::string kde = std::getenv("VORLANEX_CEKA_KDE"), profil = kde + "/profil";
    zaklad::nastavSouborCA(std::getenv("VORLANEX_CEKA_CA"));
    portal::NastavSlozkuTokenu(profil);
    aplikace::zapojInstalaci();
    sluzba::Prostredi p;
    p.koren = kde + "/koren";
    p.pkexec = kde + "/pkexec";
    p.spravce = false;
    sluzba::nastavProstredi(p);
    sprava::NastavRouru(kde + "/sluzba");
    if (ceka == Ceka::Sluzba) {
      const pid_t drzitel = std::atoi(std::getenv("VORLANEX_CEKA_DRZITEL"));
      roura::nastavPopisSluzby([drzitel]() -> zaklad::Vysledek<roura::PopisSluzby> {
        return roura::PopisSluzby{.Bezi = true, .Pid = drzitel, .Ucet = "", .Program = "/opt/vorlanex/vorlanex"};
      });
    }
    if (ceka == Ceka::Aktualizace) {
      verze::NastavVestavene({"1.0.0", "aaaa1111", "2026-01-01T00:00:00Z"});
      aktualizace::NastavVydani(
          {p.koren + "/opt/vorlanex/vydani.pem", "Morvak, s.r.o.", obsahSouboru(kde + "/vydani.pem")});
    }
    std::thread([kde, ceka] {
      if (!testy::krok(kde + "/selhani", "okno", [] { return okno::PopisovacOkna() != 0; })) return;
      if (ceka == Ceka::Instalace) okno::chceInstalovatZOkna(0, 0, 0);
      if (ceka == Ceka::Odinstalace) okno::chceOdinstalovatZOkna();
      zapis(kde, "okno", std::to_string(okno::PopisovacOkna()));
    }).detach();
    std::_Exit(aplikace::Spust(
        {"-portal", std::getenv("VORLANEX_CEKA_PORTAL"), "-profil", profil},
        {.spust = [](const std::vector<std::string>& a, const std::string& j) { return okno::Aplikace(a, j); },
         .predej = {},
         .priprav = [](const std::string& j) { okno::PripravAplikaci(j); }}));
  }
};
[[maybe_unused]] ::testing::Environment* const aplikaceCeka = ::testing::AddGlobalTestEnvironment(new AplikaceCeka);

// A service that takes requests and never answers (its portal call stuck): it counts the request
// lines that came whole and keeps every connection open.
class MlcenlivaSluzba {
 public:
  explicit MlcenlivaSluzba(const std::string& cesta) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, cesta.c_str(), sizeof a.sun_path - 1);
    pripravena_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0;
    vlakno_ = std::jthread([this](std::stop_token stop) {
      std::vector<int> spojeni;
      std::vector<std::string> cteno;
      while (!stop.stop_requested()) {
        std::vector<pollfd> p{{fd_, POLLIN, 0}};
        for (int s : spojeni) p.push_back({s, POLLIN, 0});
        if (::poll(p.data(), p.size(), 50) <= 0) continue;
        if (p[0].revents & POLLIN) {
          spojeni.push_back(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
          cteno.emplace_back();
        }
        for (std::size_t i = 1; i < p.size(); ++i) {
          char buf[4096];
          if (!(p[i].revents & POLLIN)) continue;
          const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
          if (n <= 0) continue;
          cteno[i - 1].append(buf, static_cast<std::size_t>(n));
          if (cteno[i - 1].ends_with("\n")) ++pozadavku_;
        }
      }
      for (int s : spojeni) ::close(s);
    });
  }
  ~MlcenlivaSluzba() {
    vlakno_ = {};
    ::close(fd_);
  }
  bool pripravena() const { return pripravena_; }
  int pozadavku() const { return pozadavku_; }

 private:
  int fd_;
  bool pripravena_ = false;
  std::atomic<int> pozadavku_{0};
  std::jthread vlakno_;
};

struct PripadCekani {
  const char* jmeno;
  Ceka ceka;
  std::string prerusena = "";  // the prompt's task: its log line once the end broke it off
};

// Closed as a user closes it while the task waits: the process ends within the application's bound
// and nothing the wait was for follows. The administrator's prompt of an installation or an
// uninstallation (a stand-in pkexec that never answers) is ended, so no later answer changes the
// machine; a silent service's call is broken off; an update whose download came whole before the
// close is put in place for the next start but does not start now.
TEST(KonecAplikace, ZavreneOknoNecekaNaNic) {
  testy::Xvfb x;
  testy::DocasnaSlozka beh;
  ASSERT_EQ(::chmod(beh.cesta().c_str(), 0700), 0);
  testy::Promenna runtime{"XDG_RUNTIME_DIR", beh.cesta()};
  testy::Promenna displej{"DISPLAY", x.jmeno()};
  testy::Promenna proCA("VORLANEX_CEKA_CA", testy::souborCA());
  const PripadCekani pripady[] = {
      {"potvrzení správce u instalace", Ceka::Instalace, "instalace: aplikace končí, instalace se přerušila"},
      {"potvrzení správce u odinstalace", Ceka::Odinstalace, "odinstalace: aplikace končí, odinstalace se přerušila"},
      {"služba mlčí", Ceka::Sluzba},
      {"aktualizace po stažení", Ceka::Aktualizace}};
  // Each case on its own: a wait that holds one end does not hide the others.
  auto pripad = [&](const PripadCekani& c) {
    SCOPED_TRACE(c.jmeno);
    testy::DocasnaSlozka slozka;
    const std::string kde = slozka.cesta(), profil = kde + "/profil", program = kde + "/vorlanex";
    fs::create_directories(profil);
    fs::create_directories(kde + "/koren");
    testy::Promenna cache("XDG_CACHE_HOME", kde + "/cache");
    testy::Promenna data("XDG_DATA_HOME", kde + "/data");
    testy::Promenna proCeka("VORLANEX_CEKA", std::to_string(static_cast<int>(c.ceka)));
    testy::Promenna proKde("VORLANEX_CEKA_KDE", kde);
    testy::Promenna proDrzitel("VORLANEX_CEKA_DRZITEL", std::to_string(::getpid()));
    auto log = [&] { return obsahSouboru(profil + "/aplikace.log"); };

    // The prompt: notes its pid and never answers.
    std::ofstream(kde + "/pkexec") << fmt::format(
        "#!/bin/sh\necho $$ >{0}/pkexec-pid~ && mv {0}/pkexec-pid~ {0}/pkexec-pid\nexec sleep 3600\n", kde);
    fs::permissions(kde + "/pkexec", fs::perms::owner_all);
    std::optional<MlcenlivaSluzba> sluzba;
    if (c.ceka == Ceka::Sluzba) { ASSERT_TRUE(sluzba.emplace(kde + "/sluzba").pripravena()); }

    // The later build, signed: its trial run waits for "pust" (at most 8 s, within the trial's
    // limit); started as the application, it leaves "spustena".
    testy::Vydavatel vydavatel("Morvak, s.r.o.", kde + "/vydani.pem");
    const verze::Hodnoty nova{"1.1.0", "bbbb2222", "2026-06-01T00:00:00Z"};
    const std::string zdroj = kde + "/nova";
    aktualizace::zkousky::zapis(
        zdroj, fmt::format("#!/bin/sh\nif [ \"$1\" = verze ] && [ \"$2\" = -json ]; then echo '{1}'; exit 0; fi\n"
                           "if [ \"$1\" = verze ]; then\n  touch {0}/zkouska\n  i=0\n"
                           "  while [ ! -e {0}/pust ] && [ $i -lt 160 ]; do sleep 0.05; i=$((i+1)); done\n"
                           "  echo '1.1.0 · nová'\n  exit 0\nfi\ntouch {0}/spustena\n",
                           kde, verze::Strojove(nova)));
    vydavatel.podepis(zdroj);
    const std::string telo = obsahSouboru(zdroj), podpis = obsahSouboru(zdroj + ".podpis");
    std::ofstream(profil + "/token") << "tajny-token";

    std::string adresa;
    testy::HttpsServer portal([&](const testy::Pozadavek& q) {
      if (q.cesta == "/api/aplikace/ja") {
        if (c.ceka != Ceka::Aktualizace) return testy::Odpoved::json(R"({"jmeno":"Jana","email":"jana@firma.cz"})");
        return testy::Odpoved::json(fmt::format(
            R"({{"jmeno":"Jana","email":"jana@firma.cz","aktualizovat_samo":true,"sestaveni":{{"verze":"1.1.0",)"
            R"("otisk":"bbbb2222","postaveno":"{}","soubor":"{}/sestaveni/nova","soucet":"{}"}}}})",
            nova.Postaveno, adresa, aktualizace::zkousky::sha256(telo)));
      }
      if (q.cesta == "/sestaveni/nova") return testy::Odpoved{.telo = telo};
      if (q.cesta == "/sestaveni/nova.podpis") return testy::Odpoved{.telo = podpis};
      return testy::Odpoved::json(R"({"error":"nic"})", 404);
    });
    adresa = portal.adresa();
    testy::Promenna proPortal("VORLANEX_CEKA_PORTAL", adresa);

    // The update replaces the program it runs as: a link of this test program of its own.
    std::error_code e;
    const fs::path ja = fs::read_symlink("/proc/self/exe");
    fs::create_hard_link(ja, program, e);
    if (e) fs::copy_file(ja, program);
    const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
    const pid_t pid =
        testy::spustNaPozadi({program, fmt::format("--gtest_filter={}.{}", t->test_suite_name(), t->name())});
    ASSERT_GT(pid, 0);
    struct Uklid {
      std::string kde;
      pid_t pid;
      ~Uklid() {
        if (::kill(pid, 0) == 0) konecProcesu(pid, 0ms);
        pid_t p = 0;
        std::ifstream(kde + "/pkexec-pid") >> p;
        if (p > 0) ::kill(p, SIGKILL);
      }
    } uklid{kde, pid};
    const unsigned long okno = pockejNaOkno(kde + "/okno", 60s);
    ASSERT_NE(okno, 0u) << testy::neproslyKrok(kde + "/selhani") << log();

    // The wait under way.
    switch (c.ceka) {
      case Ceka::Instalace:
      case Ceka::Odinstalace:
        ASSERT_TRUE(testy::pockej([&] { return fs::exists(kde + "/pkexec-pid"); }, 30s)) << log();
        break;
      case Ceka::Sluzba: ASSERT_TRUE(testy::pockej([&] { return sluzba->pozadavku() > 0; }, 30s)) << log(); break;
      case Ceka::Aktualizace:
        ASSERT_TRUE(testy::pockej([&] { return fs::exists(kde + "/zkouska"); }, 30s)) << log();
        break;
    }
    ASSERT_TRUE(testy::zavriOkno(x.jmeno(), okno));
    // The build's trial goes on only once the application is ending: the download came whole before.
    if (c.ceka == Ceka::Aktualizace) {
      EXPECT_TRUE(testy::pockej(
          [&] { return log().find("aplikace: okno se zavřelo, aplikace končí") != std::string::npos; }, 30s))
          << log();
      zapis(kde, "pust", "");
    }
    const auto stav = konecProcesu(pid, 20s);
    ASSERT_TRUE(stav) << "aplikace neskončila do 20 s\n" << log();
    EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0) << *stav << log();

    switch (c.ceka) {
      case Ceka::Instalace:
      case Ceka::Odinstalace: {
        pid_t vyzva = 0;
        std::ifstream(kde + "/pkexec-pid") >> vyzva;
        EXPECT_TRUE(testy::pockej([&] { return !bezi(vyzva); }, 10s)) << "výzva správce zůstala";
        EXPECT_NE(log().find(c.prerusena), std::string::npos) << log();
        EXPECT_EQ(log().find("instalace: hotovo"), std::string::npos) << log();
        break;
      }
      case Ceka::Sluzba: break;
      case Ceka::Aktualizace:
        // In place for the next start, and not started now.
        EXPECT_NE(
            log().find(fmt::format("verze: aplikace končí, nová verze v {} poběží od příštího spuštění", program)),
            std::string::npos)
            << log();
        EXPECT_EQ(obsahSouboru(program), telo);
        EXPECT_FALSE(testy::pockej([&] { return fs::exists(kde + "/spustena"); }, 2s));
        break;
    }
  };
  for (const auto& c : pripady) pripad(c);
}

}  // namespace
