// The start and shutdown around a window that returns at once: the start runs in a child process,
// since the log takes over its standard output and error.
#include "aplikace/start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "adresa/adresa.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/spolecne/zapisnik.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "instalace/instalace.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"
#include "portal/stav.hpp"
#include "sluzba/sluzba.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/json.hpp"

namespace fs = std::filesystem;

namespace {

using aplikace::zkousky::precti;

struct Start : ::testing::Test {
  testy::DocasnaSlozka beh, profil;
  testy::Promenna runtime{"XDG_RUNTIME_DIR", beh.cesta()};
  std::string chyby;      // when set, the child's standard error goes into this file
  bool sPortalem = true;  // false: no -portal of the test's own
  std::string log() const { return precti(profil / "aplikace.log"); }

  // Spust in a child process; its exit code.
  int spust(std::vector<std::string> argumenty, aplikace::Skorapka s) { return konec(zacni(std::move(argumenty), s)); }
  // Spust in a child process that runs on while the test goes on; its pid. The fork comes from the
  // thread that calls it and must find no other thread of the test at work: a thread that holds
  // the sanitizer allocator's lock at that moment leaves a child whose first allocation waits for ever.
  pid_t zacni(std::vector<std::string> argumenty, const aplikace::Skorapka& s) {
    argumenty.insert(argumenty.begin(), {"-profil", profil.cesta()});
    // The start's tasks call the portal: a closed port on this computer unless the test names one.
    if (sPortalem && std::ranges::find(argumenty, "-portal") == argumenty.end()) {
      argumenty.insert(argumenty.begin(), {"-portal", fmt::format("https://127.0.0.1:{}", testy::zavrenyPort())});
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!chyby.empty()) ::dup2(::open(chyby.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2);
      std::_Exit(aplikace::Spust(argumenty, s));
    }
    return pid;
  }
  // For the window's installation steps in a start: an installation that succeeds at once with the
  // program at `cesta`, whose detached start is `spust`.
  static void usazeniNaZkousku(std::string cesta, std::function<zaklad::Vysledek<void>(const std::string&)> spust) {
    aplikace::nastavInstalator([](const aplikace::VolbyInstalace&) -> zaklad::Vysledek<void> { return zaklad::ok(); });
    aplikace::nastavUsazeni(
        {.cesta = [cesta] { return cesta; },
         .spust = [spust](const std::string& program, const std::vector<std::string>&) { return spust(program); }});
  }
  // The exit code of a child from zacni, or -1.
  static int konec(pid_t pid) {
    int stav = 0;
    if (pid < 0 || ::waitpid(pid, &stav, 0) != pid || !WIFEXITED(stav)) return -1;
    return WEXITSTATUS(stav);
  }
};

// A machine under a folder of the test with a user who has a former per-user installation
// (~/.local/share/vorlanex and its traces).
struct Prechod : Start {
  testy::DocasnaSlozka stroj;
  const std::string koren = stroj / "koren", domov = stroj / "domov";
  const std::string stara = domov + "/.local/share/vorlanex";
  const std::string usazena = koren + "/opt/vorlanex/vorlanex";
  const std::string predano = beh / "predano";
  testy::Promenna home{"HOME", domov};
  testy::Promenna data{"XDG_DATA_HOME", std::nullopt};
  testy::Promenna konfigurace{"XDG_CONFIG_HOME", std::nullopt};
  // The old installation's traces besides its folder.
  const std::vector<std::string> stopy{domov + "/.config/autostart/vorlanex.desktop",
                                       domov + "/.local/share/applications/vorlanex.desktop",
                                       domov + "/Desktop/vorlanex.desktop"};

  // `odkud`: the folder this program runs from; `kopie`: the all-users copy, 0 for none.
  void priprav(const std::string& odkud, fs::perms kopie) {
    for (const auto& f : stopy) {
      fs::create_directories(fs::path(f).parent_path());
      std::ofstream(f) << "[Desktop Entry]\n";
    }
    for (const auto& f : {stara, odkud}) {
      fs::create_directories(f);
      std::ofstream(f + "/vorlanex") << "stará kopie";
    }
    if (kopie != fs::perms::none) {
      fs::create_directories(fs::path(usazena).parent_path());
      // The installed copy notes its arguments, one a line, and is gone.
      std::ofstream(usazena) << fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" >{0}.novy && mv {0}.novy {0}\n", predano);
      fs::permissions(usazena, kopie);
    }
    sluzba::Prostredi p;
    p.koren = koren;
    p.program = odkud + "/vorlanex";
    sluzba::nastavProstredi(p);
  }
  ~Prechod() override { sluzba::nastavProstredi({}); }

  // The window, when the start gets that far.
  aplikace::Skorapka okno{.spust = [](const std::vector<std::string>&, const std::string&) { return 5; }, .predej = {}};
};

}  // namespace

// Started from the old per-user folder while the program is installed for all users: the installed
// copy takes over with the same arguments and this start ends before it locks or logs; the old
// install and its traces go (the recordings waiting in that folder, the user's data folder now,
// stay), and its start at logon now starts the installed copy.
TEST_F(Prechod, StaraKopiePredaBehUsazene) {
  priprav(stara, fs::perms::owner_all);
  fs::create_directories(stara + "/zaznamy");
  std::ofstream(stara + "/zaznamy/relace-7-1.mkv") << "neodeslaný záznam";
  const std::string portal = fmt::format("https://127.0.0.1:{}", testy::zavrenyPort());
  ASSERT_EQ(spust({"-portal", portal, "vorlanex://pozvanka/abcdefgh"}, okno), 0);
  ASSERT_TRUE(testy::pockej([&] { return fs::exists(predano); }));
  EXPECT_EQ(precti(predano),
            fmt::format("-profil\n{}\n-portal\n{}\nvorlanex://pozvanka/abcdefgh\n", profil.cesta(), portal));
  EXPECT_FALSE(fs::exists(stara + "/vorlanex"));
  EXPECT_EQ(precti(stara + "/zaznamy/relace-7-1.mkv"), "neodeslaný záznam");
  for (const auto& f : stopy) EXPECT_FALSE(fs::exists(f)) << f;
  const std::string poPrihlaseni = precti(domov + "/.config/autostart/vorlanex-spousteni.desktop");
  EXPECT_NE(poPrihlaseni.find(usazena), std::string::npos) << poPrihlaseni;
  EXPECT_FALSE(fs::exists(profil / "aplikace.log"));
  EXPECT_FALSE(fs::exists(beh / (aplikace::jmenoInstance(profil.cesta()) + ".zamek")));
}

// Otherwise this start runs on: no installed copy, one that does not start (warned, the old
// installation is already gone), or a folder that only differs in letter case, which on Linux is
// another folder.
TEST_F(Prechod, BezPrechoduBeziDal) {
  struct Pripad {
    const char* nazev;
    std::string odkud;
    fs::perms kopie;
    bool staraZustava;
    std::string varovani;
  };
  const Pripad pripady[] = {
      {"bez usazené kopie", stara, fs::perms::none, true, ""},
      {"usazená kopie nejde spustit", stara, fs::perms::owner_read | fs::perms::owner_write, false,
       "⚠ přechod na program v /opt/vorlanex: nešlo spustit " + usazena + ": "},
      {"jiná velikost písmen", domov + "/.local/share/Vorlanex", fs::perms::owner_all, true, ""},
  };
  chyby = beh / "chyby";
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    fs::remove_all(domov);
    fs::remove_all(koren);
    priprav(p.odkud, p.kopie);
    EXPECT_EQ(spust({}, okno), 5);
    EXPECT_EQ(fs::exists(stara), p.staraZustava);
    for (const auto& f : stopy) EXPECT_EQ(fs::exists(f), p.staraZustava) << f;
    EXPECT_FALSE(fs::exists(predano));
    const std::string c = precti(chyby);
    if (p.varovani.empty()) {
      EXPECT_EQ(c.find("⚠ přechod"), std::string::npos) << c;
    } else {
      EXPECT_NE(c.find(p.varovani), std::string::npos) << c;
    }
  }
}

TEST_F(Start, PrvniInstanceDrziZamekAZnamkuJenPoDobuOkna) {
  // A log over the limit is cut at the start of the instance that runs.
  std::ofstream(profil / "aplikace.log") << std::string(aplikace::LimitZapisniku + 100, 'x');
  const std::string jmeno = aplikace::jmenoInstance(profil.cesta());
  aplikace::Skorapka s{.spust =
                           [&](const std::vector<std::string>&, const std::string& j) {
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
  EXPECT_NE(l.find(" ── spuštění, verze "), std::string::npos) << l;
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
  // A running one that takes no hand-off is ending: it lets go of its lock a moment later, and the
  // start goes on as the only one (its window's run answers 9).
  const Pripad pripady[] = {
      {"vorlanex://pozvanka/abcdefgh", "vorlanex://pozvanka/abcdefgh", true, " odkaz předán běžící aplikaci\n"},
      {"vorlanex://pozvanka/abcdefgh", "vorlanex://pozvanka/abcdefgh", false, ""},
      // Codes of 9 to 64 characters are invitations too.
      {"vorlanex://pozvanka/k3m9x2p7q4", "vorlanex://pozvanka/k3m9x2p7q4", true, " odkaz předán běžící aplikaci\n"},
      // No valid code: only "show the window".
      {"vorlanex://nic", "", true, ""},
      {"vorlanex:pozvanka/ab23cd45", "", true, ""},
      {"vorlanex://pozvanka/" + std::string(65, 'a'), "", true, ""},
      {"", "", false, ""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.odkaz + (p.bere ? " bere" : " nebere"));
    std::ofstream(profil / "aplikace.log", std::ios::trunc) << velky;
    fs::remove(beh / "predano");
    aplikace::Skorapka s{.spust = [](const std::vector<std::string>&, const std::string&) { return 9; },
                         .predej =
                             [&](const std::string& j, const std::string& odkaz) {
                               std::ofstream(beh / "predano") << j << "|" << odkaz;
                               return p.bere;
                             }};
    // The running one, when it is ending, is a process of its own (a start forked from here would
    // hold this process's lock too).
    pid_t drzi = -1;
    if (!p.bere) {
      prvni.pust();
      drzi = testy::spustNaPozadi(
          {"/bin/sh", "-c", "exec 9>>\"$0\" && flock 9 && exec sleep 60", beh / (jmeno + ".zamek")});
      ASSERT_TRUE(testy::pockej([&] {
        auto i = aplikace::jedinaInstance(jmeno, beh.cesta());
        if (i.prvni) i.pust();
        return !i.prvni;
      }));
    }
    const pid_t pid = zacni(p.odkaz.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.odkaz}, s);
    if (!p.bere) {
      ASSERT_TRUE(testy::pockej([&] { return fs::exists(beh / "predano"); }));
      ::kill(drzi, SIGKILL);
      testy::pockejNaKonec(drzi);
    }
    ASSERT_EQ(konec(pid), p.bere ? 0 : 9);
    EXPECT_EQ(precti(beh / "predano"), jmeno + "|" + p.predano);
    const std::string l = log();
    if (p.bere) {
      EXPECT_TRUE(l.starts_with(velky));  // appended to, never cut
      EXPECT_TRUE(l.ends_with(" aplikace už běží — tahle instance končí\n")) << l.substr(velky.size());
      EXPECT_FALSE(fs::exists(profil / "bezi.znamka"));
    } else {
      EXPECT_NE(l.find(" ── spuštění, verze "), std::string::npos) << l;
      prvni = aplikace::jedinaInstance(jmeno, beh.cesta());
      ASSERT_TRUE(prvni.prvni);
    }
    if (!p.radek.empty()) { EXPECT_NE(l.find(p.radek), std::string::npos) << l.substr(velky.size()); }
  }

  // One that holds on past the wait: the start says so where it was started, and fails.
  chyby = beh / "chyby";
  aplikace::Skorapka s{.spust = [](const std::vector<std::string>&, const std::string&) { return 9; },
                       .predej = [](const std::string&, const std::string&) { return false; }};
  EXPECT_EQ(spust({}, s), 1);
  EXPECT_NE(precti(beh / "chyby").find("Vorlanex ještě končí předchozí běh"), std::string::npos)
      << precti(beh / "chyby");
  EXPECT_NE(log().find("⚠ Vorlanex ještě končí předchozí běh"), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(profil / "bezi.znamka"));
  prvni.pust();
}

// A stored login with its cached account: the console is unlocked during the start, before the
// window exists and before the portal (here a closed port) answered, and the display options and
// settings go to the window once each, then the settings once more with the technician's defaults.
TEST_F(Start, UlozenyUcetOdemkneKonzoliHnedPriStartu) {
  portal::NastavSlozkuTokenu(profil.cesta());
  ASSERT_TRUE(portal::UlozToken("tok-1"));
  portal::UlozUcet("Jana", "jana@firma.cz", false, "", std::nullopt);
  portal::NastavSlozkuTokenu({});
  const std::string zprava = beh / "zpravy";
  auto zaznam = std::make_shared<okno::zkouska::ZaznamOkna>();
  zaznam->existujeOkno = false;  // as the shell's window before it runs
  aplikace::Skorapka s{.spust =
                           [&](const std::vector<std::string>&, const std::string&) {
                             // Well within the half minute a start once waited for its window.
                             const bool odemceno =
                                 testy::pockej([&] { return !zaznam->jen<okno::zpravy::UkazSeznam>().empty(); },
                                               std::chrono::seconds(10));
                             // The messages that matter here, in order: Z display options, P settings (+ run in the
                             // background, - not), U unlocked.
                             std::string poradi;
                             for (const auto& z : zaznam->zpravy()) {
                               if (std::holds_alternative<okno::zpravy::ZobrazeniStroju>(z)) poradi += "Z ";
                               if (const auto* p = std::get_if<okno::zpravy::Predvolby>(&z))
                                 poradi += p->naPozadi ? "P+ " : "P- ";
                               if (const auto* u = std::get_if<okno::zpravy::UkazSeznam>(&z))
                                 poradi += "U:" + u->titulek + " ";
                             }
                             std::ofstream(zprava) << poradi;
                             zaznam->existujeOkno = true;  // what waits for the window does not wait on the way out
                             return odemceno ? 5 : 6;
                           },
                       .predej = {},
                       .priprav = [&](const std::string&) { okno::NastavNativniOkno(zaznam); }};
  EXPECT_EQ(spust({}, s), 5);
  EXPECT_EQ(precti(zprava), "Z P+ U:Přihlášen jako Jana P- ");
}

// A start without -portal goes to the deployment's portal (the service's address in
// /etc/default/vorlanex without "/seznameni"); -portal still wins; plain http to another computer
// is refused there as on the command line, naming the variable and the file.
TEST_F(Start, PortalZNasazeni) {
  testy::duverujTestoveCA();
  testy::HttpsServer nasazeny([](const testy::Pozadavek&) { return testy::Odpoved::json("{}", 503); });
  testy::HttpsServer jiny([](const testy::Pozadavek&) { return testy::Odpoved::json("{}", 503); });
  testy::DocasnaSlozka etc;
  const std::string soubor = etc / "vorlanex";
  std::ofstream(soubor) << "# nasazení firmy\nVORLANEX_SLUZBA=" << nasazeny.adresa() << "/seznameni\n";
  adresa::NastavSouborNasazeni(soubor);
  struct Vrat {
    ~Vrat() { adresa::NastavSouborNasazeni({}); }
  } vrat;
  testy::Promenna prostredi("VORLANEX_SLUZBA", std::nullopt);
  sPortalem = false;

  // The window stays until the test has seen the portal called. Every start forks from this
  // thread while no server has a connection: the one a run talked to is stopped (its connection
  // threads joined) before the next start.
  const std::string dost = beh / "dost";
  aplikace::Skorapka s{.spust =
                           [&](const std::vector<std::string>&, const std::string&) {
                             return testy::pockej([&] { return fs::exists(dost); }, std::chrono::seconds(30)) ? 5 : 6;
                           },
                       .predej = {}};
  auto spustDokudNezavola = [&](std::vector<std::string> argumenty, testy::HttpsServer& portal) {
    fs::remove(dost);
    const pid_t dite = zacni(std::move(argumenty), s);
    const bool zavolal = portal.pockejNa(1, std::chrono::seconds(20));
    std::ofstream{dost};
    EXPECT_EQ(konec(dite), 5);
    portal.zastav();
    return zavolal;
  };
  EXPECT_TRUE(spustDokudNezavola({"-portal", jiny.adresa()}, jiny));
  EXPECT_EQ(nasazeny.pocet(), 0u);
  EXPECT_TRUE(spustDokudNezavola({}, nasazeny)) << "portál z nasazení nikdo nevolal";

  chyby = beh / "chyby";
  std::ofstream(soubor) << "VORLANEX_SLUZBA=http://podpora.example/seznameni\n";
  EXPECT_EQ(spust({}, s), 2);
  // Named where it stands: the administrator finds the line.
  EXPECT_NE(precti(chyby).find("✗ portál (VORLANEX_SLUZBA v " + soubor + "): adresa \"http://podpora.example\""),
            std::string::npos)
      << precti(chyby);
}

TEST_F(Start, SpatnyPrepinacKonciDrivNezSahneNaSoubory) {
  aplikace::Skorapka s{.spust = [](const std::vector<std::string>&, const std::string&) { return 9; }, .predej = {}};
  EXPECT_EQ(spust({"-nevim"}, s), 2);
  EXPECT_EQ(spust({"-portal", "ftp://portal.example"}, s), 2);
  EXPECT_TRUE(fs::is_empty(profil.cesta()));
  EXPECT_TRUE(fs::is_empty(beh.cesta()));
}

// The finished installation hands the run over to the installed copy: the marker goes, the lock is
// free for the copy (a real process, which takes it while this one still runs), the window is asked
// to end and the log holds the last line before the process ends.
TEST_F(Start, PredaniUsazeneKopiiUvolniZamekZnamkuALog) {
  using namespace std::chrono_literals;
  const std::string jmeno = aplikace::jmenoInstance(profil.cesta());
  const std::string kopie = beh / "usazena", vysledek = beh / "vysledek";
  {
    std::ofstream f(kopie);
    f << "#!/bin/sh\nif flock -n \"$1\" true; then echo volno >\"$2\"; else echo drzeno >\"$2\"; fi\n";
  }
  std::filesystem::permissions(kopie, std::filesystem::perms::owner_all);
  const std::string zamek = beh / (jmeno + ".zamek");
  aplikace::Skorapka s{
      .spust =
          [&](const std::vector<std::string>&, const std::string&) {
            // The program's own detached start; it returns once the copy has looked at the lock.
            usazeniNaZkousku(kopie, [&](const std::string& program) {
              auto r = instalace::SpustZnovuS(program, {zamek, vysledek});
              if (r) testy::vyckej([&] { return fs::exists(vysledek); }, 30s);
              return r;
            });
            // The window's two steps: install, then start the installed copy.
            okno::chceInstalovatZOkna(0, 0, 0);
            if (!testy::pockej([&] { return log().find("instalace: hotovo, usazeno do") != std::string::npos; }, 30s))
              return 3;
            // Once the copy runs, the hand-over ends this run as the window's end does.
            okno::zkouska::SOknem zaznam;
            okno::dokonciInstalaciZOkna();
            if (!zaznam.okno->pockejNa<okno::zpravy::Ukonci>()) return 4;
            return 0;
          },
      .predej = {}};
  ASSERT_EQ(spust({}, s), 0) << log();
  EXPECT_EQ(precti(vysledek), "volno\n");
  EXPECT_FALSE(fs::exists(profil / "bezi.znamka"));
  // Written before the process ends; a start-up task (the version check) may still add a line after it.
  EXPECT_NE(log().find(" instalace: usazená kopie běží, končím\n"), std::string::npos) << log();
}

// An installation finished while the customer's one-off help runs: its finish does not hand the
// run over (that would end the help as if the customer had ended it), the screen says so and keeps
// the finish button, and once the help is over the same finish hands over. The help is the receive
// mode's own (the portal's request, the customer's consent in the window), its transmitter a
// script that runs until the technician ends it.
TEST_F(Start, PredaniPockaNaKonecJednorazovePomoci) {
  using namespace std::chrono_literals;
  testy::duverujTestoveCA();
  std::atomic<bool> zadano{false};
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    const std::string co = p.metoda + " " + p.cesta;
    if (co == "POST /api/jednorazova/ohlas") return testy::Odpoved::json(R"({"kod":"123456789","tajemstvi":"t"})");
    if (co == "POST /api/jednorazova/cekam") {
      if (!zadano.exchange(true)) return testy::Odpoved::json(R"({"stav":"zada","zadost_id":"z1","plati_vterin":60})");
      auto o = testy::Odpoved::json(R"({"stav":"ceka"})");
      o.zpozdeni = 100ms;
      return o;
    }
    if (co == "POST /api/jednorazova/odpoved") {
      return testy::Odpoved::json(R"({"id":77,"relace":"r1","sluzba":"https://127.0.0.1:1","klic":"k"})");
    }
    if (co == "POST /api/jednorazova/konec") return testy::Odpoved::json("{}");
    return testy::Odpoved::json("{}", 404);
  });
  // The transmitter: says it runs, ends (as the technician's end) once "konec" is there.
  const std::string vysila = beh / "vysila", konecRelace = beh / "konec", vysilac = beh / "vysilac";
  std::ofstream(vysilac) << fmt::format("#!/bin/sh\necho > {}\nwhile [ ! -e {} ]; do sleep 0.05; done\nrm -f {}\n",
                                        vysila, konecRelace, vysila);
  fs::permissions(vysilac, fs::perms::owner_all);
  const std::string predano = beh / "predano", selhani = beh / "selhani";
  auto zaznam = std::make_shared<okno::zkouska::ZaznamOkna>();
  const std::string text = "Spuštění by ukončilo běžící relaci. Až skončí, stiskněte „Spustit nainstalovanou verzi“.";
  aplikace::Skorapka s{
      .spust =
          [&](const std::vector<std::string>&, const std::string&) {
            usazeniNaZkousku("/opt/vorlanex/vorlanex", [&](const std::string& program) -> zaklad::Vysledek<void> {
              std::ofstream(predano, std::ios::app) << program << "\n";
              return zaklad::ok();
            });
            // The window ends when the application is asked to (as the shell's does), so a
            // hand-over that goes ends the help on its way out.
            const auto predalo = [&] { return !zaznam->jen<okno::zpravy::Ukonci>().empty(); };
            if (!testy::krok(selhani, "žádost technika",
                             [&] { return !zaznam->jen<okno::zpravy::UkazZadost>().empty(); }))
              return 3;
            okno::rozhodlZOkna(1, 0, zaznam->jen<okno::zpravy::UkazZadost>().front().cislo);
            if (!testy::krok(selhani, "relace běží", [&] { return fs::exists(vysila); })) return 3;
            okno::chceInstalovatZOkna(0, 0, 0);
            if (!testy::krok(selhani, "instalace hotová",
                             [&] { return !zaznam->jen<okno::zpravy::InstalaceHotova>().empty(); }))
              return 3;
            // The finish says what happens instead: no hand-over, no failed installation.
            okno::dokonciInstalaciZOkna();
            const auto hotovo = [&] { return zaznam->jen<okno::zpravy::InstalaceHotova>(); };
            if (!testy::krok(selhani, "odpověď na Dokončit", [&] {
                  return predalo() || hotovo().size() == 2 || !zaznam->jen<okno::zpravy::InstalaceNezdar>().empty();
                })) {
              return 3;
            }
            if (predalo() || hotovo().size() != 2 || hotovo()[1].veta != text) {
              std::ofstream(selhani) << (predalo() ? "předáno během relace" : "Dokončit neříká, že předání počká");
              return 4;
            }
            // The help goes on; the technician ends it, and its end goes to the portal.
            if (!fs::exists(vysila)) {
              std::ofstream(selhani) << "relace skončila s Dokončit";
              return 4;
            }
            std::ofstream{konecRelace};
            if (!testy::krok(selhani, "konec relace ohlášen", [&] {
                  return std::ranges::any_of(zaznam->jen<okno::zpravy::Stav>(), [](const okno::zpravy::Stav& s) {
                    return s.text == "Relaci ukončil technik. Číslo platí dál.";
                  });
                }))
              return 3;
            okno::dokonciInstalaciZOkna();
            return testy::krok(selhani, "předání po relaci", predalo) ? 0 : 3;
          },
      .predej = {},
      .priprav = [&](const std::string&) { okno::NastavNativniOkno(zaznam); }};
  EXPECT_EQ(spust({"-portal", portal.adresa(), "-vysilac", vysilac}, s), 0) << testy::neproslyKrok(selhani) << log();
  // Handed over once, after the help, whose end the portal heard as the technician's.
  EXPECT_EQ(precti(predano), "/opt/vorlanex/vorlanex\n") << log();
  std::vector<std::string> konce;
  for (const auto& p : portal.pozadavky()) {
    if (p.cesta == "/api/jednorazova/konec")
      konce.push_back(zaklad::ctiJson(p.telo).value_or(zaklad::Json{}).value("duvod", ""));
  }
  EXPECT_EQ(konce, std::vector<std::string>{"technik"}) << log();
}
