/*
 * Checks the program swap on real files, with shell scripts as the builds and as the service
 * manager. The shared fixture starts an old build. A test then places a new one together with its
 * checksum, runs the swap and compares the returned text with what lies at the program, backup and
 * download paths. The failure cases cover a missing, stale or foreign marker, an early death,
 * changed bytes, a failed move and a hung stop. Separate tests cover the marker's round trip, the
 * detached start of the watcher and the role's command line.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "aktualizace/zkousky_test.hpp"
#include "aktualizace/vymena.hpp"
#include "testy/cekani.hpp"
#include "testy/prostredi.hpp"
#include "testy/spravce.hpp"
#include "zaklad/json.hpp"

namespace {

namespace zkousky = aktualizace::zkousky;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using zkousky::precti;
using zkousky::zapis;

// Kdy carries a zone offset, so it is compared as an instant, not as text. The fraction is cut,
// not rounded: 08:00:00.75 reads back as 08:00:00, not 08:00:01.
TEST(Zivot, ZapisACteni) {
  testy::DocasnaSlozka slozka;
  const auto kdy = zaklad::ctiRfc3339("2026-12-15T08:00:00.75Z").value();
  ASSERT_TRUE(aktualizace::ZapisZivot(slozka.cesta(), "1.2.3", "abc", "2026-12-01T10:00:00Z", kdy));
  auto z = aktualizace::PrectiZivot(slozka.cesta());
  ASSERT_TRUE(z) << z.error().text();
  EXPECT_EQ(z->Verze, "1.2.3");
  EXPECT_EQ(z->Otisk, "abc");
  EXPECT_EQ(z->Postaveno, "2026-12-01T10:00:00Z");
  EXPECT_EQ(zaklad::ctiRfc3339(z->Kdy), zaklad::ctiRfc3339("2026-12-15T08:00:00Z"));  // whole seconds
  EXPECT_EQ(z->Kdy.find('.'), std::string::npos);

  // JSON broken off inside a string must give the "poškozená" prefix; once the file is removed,
  // reading must still fail rather than return an empty marker.
  zapis(slozka / "zije.json", "{\"verze\":\"1.2");
  auto poskozena = aktualizace::PrectiZivot(slozka.cesta());
  ASSERT_FALSE(poskozena);
  EXPECT_TRUE(poskozena.error().text().starts_with("stopa služby je poškozená: "));
  fs::remove(slozka / "zije.json");
  EXPECT_FALSE(aktualizace::PrectiZivot(slozka.cesta()));
}

// The service manager stood in by a script (systemd itself cannot run in a test).
struct Vymena : ::testing::Test {
  // Members are initialised in this order: the paths in `v` are built from `slozka`, and `spravce`
  // takes the program path from `v`, so moving any of them up would read an unbuilt member.
  testy::DocasnaSlozka slozka;
  // Soucet is left out here; nova() fills it, so a test calls nova() before Proved().
  aktualizace::Vymena v{.JmenoSluzby = "cz.morvak.vorlanex",
                        .CilovyProgram = slozka / "opt/vorlanex",
                        .NovyProgram = slozka / "data/aktualizace/vorlanex-nova",
                        .CestaZalohy = slozka / "data/aktualizace/vorlanex-predchozi",
                        .SlozkaStopy = slozka / "data",
                        .Verze = "2.0.0",
                        .Postaveno = "2026-12-01T10:00:00Z",
                        .nastroj = slozka / "spravce/systemctl",
                        .lhuty = {.zastaveni = 5s,
                                  .spusteni = 5s,
                                  .dotaz = 50ms,
                                  .prikaz = 2s,
                                  .stopa = 10s,
                                  .cteniStopy = 100ms,
                                  .ustaleni = 500ms}};
  testy::SpravceSluzeb spravce{slozka / "spravce", v.CilovyProgram};

  // The swap needs a running service to stop, so the old build is started first. It writes no
  // marker, hence any marker found later comes from the new build or from the test itself. A
  // failed start skips the test body.
  void SetUp() override {
    fs::create_directories(slozka / "opt");
    fs::create_directories(slozka / "data/aktualizace");
    zapis(v.CilovyProgram, sestaveni("1.0.0", false));
    ASSERT_TRUE(spravce.prikaz("start"));
  }

  // A build: a script that, run as the service, writes the marker (or never does; or once, and
  // then dies).
  std::string sestaveni(const std::string& verze, bool zije, const std::string& postaveno = "2026-12-01T10:00:00Z",
                        bool padne = false) {
    // The version in the second line makes builds of different versions differ in bytes, so
    // comparing file contents tells which one is installed.
    std::string s = "#!/bin/sh\n# " + verze + "\n";
    if (!zije) return s + "while :; do sleep 1; done\n";
    // The marker is written to z.n and then renamed, so a reader never meets half of it. A living
    // build repeats this about every 0.1 s; with `padne` it writes once, sleeps 1 s and exits with
    // 1.
    return s + "while :; do printf '{\"verze\":\"" + verze + "\",\"otisk\":\"abc\",\"postaveno\":\"" + postaveno +
           "\",\"kdy\":\"%s\"}' "
           "\"$(date +%Y-%m-%dT%H:%M:%S%:z)\" > " +
           v.SlozkaStopy + "/z.n && mv " + v.SlozkaStopy + "/z.n " + v.SlozkaStopy + "/zije.json; " +
           (padne ? "sleep 1; exit 1" : "sleep 0.1") + "; done\n";
  }
  // The checked build at its place, with the sum the service would pass.
  void nova(const std::string& obsah) {
    // File and sum come from the same bytes; a test that wants a mismatch overwrites the file
    // afterwards with zapis() alone.
    zapis(v.NovyProgram, obsah);
    v.Soucet = zkousky::sha256(obsah);
  }
};

TEST_F(Vymena, NovaVerzeSeOzve) {
  const std::string stary = precti(v.CilovyProgram), novy = sestaveni("2.0.0", true);
  nova(novy);
  // The download is not executable here and zapis() left the old program at 0700, so the 0755
  // expected below can come only from the swap.
  fs::permissions(v.NovyProgram, fs::perms::owner_read | fs::perms::owner_write);
  auto r = v.Proved();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "hotovo, běží 2.0.0 · abc · 2026-12-01T10:00:00Z");
  EXPECT_EQ(precti(v.CilovyProgram), novy);
  EXPECT_EQ(precti(v.CestaZalohy), stary);
  EXPECT_FALSE(fs::exists(v.NovyProgram));
  EXPECT_EQ(fs::status(v.CilovyProgram).permissions(), fs::perms(0755));
  // "start x" is the fixture's own start; after it the swap must ask for the stop before it
  // queries the state.
  EXPECT_TRUE(spravce.zaznam().starts_with("start x\nstop cz.morvak.vorlanex\nis-active"));
}

TEST_F(Vymena, BezCersteStopySeVraciPredchozi) {
  const std::string stary = precti(v.CilovyProgram), novy = sestaveni("2.0.0", false);
  nova(novy);
  // The old build's last marker, from long before the swap.
  ASSERT_TRUE(
      aktualizace::ZapisZivot(v.SlozkaStopy, "1.0.0", "abc", "x", zaklad::Cas(std::chrono::system_clock::now() - 1h)));
  // The new build never writes a marker, so this wait runs out in full; its length also appears in
  // the expected message.
  v.lhuty.stopa = 1s;
  auto r = v.Proved();
  ASSERT_FALSE(r);
  const std::string t = r.error().text();
  EXPECT_TRUE(t.starts_with("nová verze se neosvědčila (nová verze se do 1s neozvala: stopa služby je z ")) << t;
  EXPECT_TRUE(t.ends_with(", tedy ještě od předchozí verze), vrácena předchozí")) << t;
  EXPECT_EQ(precti(v.CilovyProgram), stary);
  EXPECT_EQ(precti(v.NovyProgram), novy);  // back where it came from
  EXPECT_NE(spravce.bezi().find(v.CilovyProgram), std::string::npos);
}

// A fresh marker of another build (the old service writes one while it stops) is no sign of life
// of the new one.
TEST_F(Vymena, StopaJinehoSestaveniSeNepocita) {
  // Each case differs from the expected 2.0.0 of 2026-12-01 in one field only, the version or the
  // build time, so both must be compared for the swap to refuse both.
  struct Pripad {
    std::string verze, postaveno;
  };
  for (const auto& p : {Pripad{"1.0.0", "2026-12-01T10:00:00Z"}, Pripad{"2.0.0", "2026-11-30T10:00:00Z"}}) {
    SCOPED_TRACE(p.verze + " " + p.postaveno);
    // The rounds share one fixture; writing the old program again gives the second a known start
    // even if the first failed to restore it.
    zapis(v.CilovyProgram, sestaveni("1.0.0", false));
    const std::string stary = precti(v.CilovyProgram);
    nova(sestaveni(p.verze, true, p.postaveno));
    v.lhuty.stopa = 1s;
    auto r = v.Proved();
    ASSERT_FALSE(r);
    const std::string t = r.error().text();
    EXPECT_TRUE(
        t.starts_with("nová verze se neosvědčila (nová verze se do 1s neozvala: stopa služby je od sestavení \"" +
                      p.verze + "\" z \"" + p.postaveno +
                      "\", ne od nového \"2.0.0\" z \"2026-12-01T10:00:00Z\"), "
                      "vrácena předchozí"))
        << t;
    EXPECT_EQ(precti(v.CilovyProgram), stary);
  }
}

// A build that writes its first marker and dies, whether it stays down or the service manager
// starts it again (each time a new process that again writes a first marker), is rolled back.
TEST_F(Vymena, PadNaPrvniStopeSeVraci) {
  for (const bool znovu : {false, true}) {
    SCOPED_TRACE(znovu ? "spouštěná znovu" : "zůstane ležet");
    if (znovu) spravce.spoustejZnovu();
    // The build lives about 1 s after its marker, so a 3 s settling time must catch the death.
    // With the fixture's 500 ms the swap could succeed before it.
    v.lhuty.ustaleni = 3s;  // longer than the build lives
    zapis(v.CilovyProgram, sestaveni("1.0.0", false));
    const std::string stary = precti(v.CilovyProgram), novy = sestaveni("2.0.0", true, "2026-12-01T10:00:00Z", true);
    nova(novy);
    auto r = v.Proved();
    ASSERT_FALSE(r);
    const std::string t = r.error().text();
    EXPECT_TRUE(t.starts_with("nová verze se neosvědčila (nová verze po první stopě nevydržela běžet 3s: ")) << t;
    EXPECT_TRUE(t.ends_with("), vrácena předchozí")) << t;
    EXPECT_EQ(precti(v.CilovyProgram), stary);
    EXPECT_EQ(precti(v.NovyProgram), novy);
    EXPECT_NE(spravce.bezi().find(v.CilovyProgram), std::string::npos);
  }
}

// The watcher installs only the bytes the service checked: a file changed after the check stays
// where it is and the old program runs on.
TEST_F(Vymena, JenOverenySoucet) {
  const std::string stary = precti(v.CilovyProgram);
  nova(sestaveni("2.0.0", true));
  const std::string jiny = sestaveni("2.0.0", true) + "# jiný\n";
  // Bypasses nova(), so v.Soucet still belongs to the earlier bytes. The message gives the sum
  // found first, then the checked one.
  zapis(v.NovyProgram, jiny);
  auto r = v.Proved();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "výměna: " + v.NovyProgram + " není sestavení, které služba ověřila (součet " +
                                  zkousky::sha256(jiny) + ", ověřen byl " + v.Soucet + ")");
  EXPECT_EQ(precti(v.CilovyProgram), stary);
  EXPECT_EQ(precti(v.NovyProgram), jiny);
  // With no backup made, the refusal came before the old program was moved.
  EXPECT_FALSE(fs::exists(v.CestaZalohy));
  EXPECT_NE(spravce.bezi().find(v.CilovyProgram), std::string::npos);
}

// The backup's folder does not exist, so the move fails when the service is already stopped. The
// swap must then leave both programs in place and start the old one again.
TEST_F(Vymena, ProgramNejdeOdlozit) {
  const std::string stary = precti(v.CilovyProgram);
  nova(sestaveni("2.0.0", true));
  v.CestaZalohy = slozka / "neni/vorlanex-predchozi";
  auto r = v.Proved();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("výměna: dosavadní program nešel odložit: přesun " + v.CilovyProgram))
      << r.error().text();
  EXPECT_EQ(precti(v.CilovyProgram), stary);
  EXPECT_TRUE(fs::exists(v.NovyProgram));
  EXPECT_TRUE(spravce.prikaz("is-active"));  // started again
}

TEST_F(Vymena, ZaseknuteZastaveni) {
  // "stop" never returns (killed at the command limit) and the unit stays "deactivating".
  spravce.zasekni();
  nova(sestaveni("2.0.0", true));
  // The two limits differ so the message shows which one decided: the hung command is cut off
  // after 300 ms, yet the failure is reported only when the unit has not stopped within 1 s.
  // Nothing may be moved by then, since the old program may still be running.
  v.lhuty.prikaz = 300ms;
  v.lhuty.zastaveni = 1s;
  auto r = v.Proved();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "výměna: služba cz.morvak.vorlanex se do 1s nezastavila");
  EXPECT_TRUE(fs::exists(v.NovyProgram));
  EXPECT_FALSE(fs::exists(v.CestaZalohy));
}

TEST_F(Vymena, HlidacBeziOdpojeny) {
  // The watcher stands in as a script that reports its session and arguments.
  const std::string hlidac = slozka / "hlidac", protokol = v.SlozkaStopy + "/aktualizace.log";
  // The report is written before the line on standard error, so once "na-chyby" is in the log the
  // report is complete and can be read.
  zapis(hlidac, "#!/bin/sh\necho \"$(ps -o sid= -p $$) $*\" > " + slozka / "hlasi" + "\necho na-chyby >&2\n");
  // An earlier line in the log proves that output is appended, not written over.
  zapis(protokol, "předtím\n");
  ASSERT_TRUE(aktualizace::SpustHlidace(hlidac, protokol, v, aktualizace::Odpojeni::Relace));
  ASSERT_TRUE(testy::pockej([&] { return precti(protokol).find("na-chyby") != std::string::npos; }));
  EXPECT_EQ(precti(protokol), "předtím\nna-chyby\n");
  const std::string hlasi = precti(slozka / "hlasi");
  // The report begins with the session id; stoi stops at the space after it. An id other than the
  // test's own shows the watcher was detached.
  EXPECT_NE(std::stoi(hlasi), ::getsid(0));
  EXPECT_NE(
      hlasi.find("vymen -sluzba cz.morvak.vorlanex -cil " + v.CilovyProgram + " -nova " + v.NovyProgram + " -zaloha " +
                 v.CestaZalohy + " -slozka " + v.SlozkaStopy + " -verze 2.0.0 -postaveno 2026-12-01T10:00:00Z"),
      std::string::npos)
      << hlasi;

  // A program that cannot be started is reported to the caller at once, although the call does not
  // wait for a started one to finish.
  auto neni = aktualizace::SpustHlidace(slozka / "neni", protokol, v, aktualizace::Odpojeni::Relace);
  ASSERT_FALSE(neni);
  EXPECT_EQ(neni.error().text(), "hlídač výměny se nespustil: soubor nebo složka neexistuje");
  auto bezProtokolu = aktualizace::SpustHlidace(hlidac, slozka / "neni/log", v, aktualizace::Odpojeni::Relace);
  ASSERT_FALSE(bezProtokolu);
  EXPECT_TRUE(bezProtokolu.error().text().starts_with("protokol výměny " + slozka / "neni/log" + " nejde otevřít: "));
}

TEST(Role, ChybejiciPrepinacNicNezastavi) {
  testy::DocasnaSlozka slozka;
  const std::string chyby = slozka / "chyby";
  struct Pripad {
    std::vector<std::string> argumenty;
    int kod;
    std::string text;
  };
  // An empty `text` means only the exit code is compared.
  const std::vector<Pripad> pripady = {
      {{"-sluzba", "s", "-cil", "c", "-nova", "n", "-zaloha", "z"},
       2,
       "vymen: chybí některý z přepínačů -sluzba -cil -nova -zaloha -slozka -verze -soucet\n"},
      {{"-neznamy"}, 2, ""},
  };
  for (const auto& p : pripady) {
    // The role writes to the process's standard error: run it in a child.
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the test framework's cleanup nor flushes
    // buffers copied from the parent. O_TRUNC clears the previous case's output.
    if (pid == 0) {
      const int fd = ::open(chyby.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      ::_exit(aktualizace::Vymen(p.argumenty));
    }
    int stav = 0;
    ::waitpid(pid, &stav, 0);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), p.kod);
    if (!p.text.empty()) { EXPECT_EQ(precti(chyby), p.text); }
  }
}

}  // namespace
