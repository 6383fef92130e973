/*
 * Tests the log, the run marker, the instance lock, the move of old data and the flag lookup on
 * real files in temporary folders. Tests that redirect output or give up rights do so in a forked
 * child, because descriptors and user ids belong to the whole process. The parent waits for the
 * child and then judges it by its exit code and by what it left in the folder.
 */
#include "aplikace/spolecne/zapisnik.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/json.hpp"

namespace fs = std::filesystem;

namespace {

using aplikace::zkousky::precti;

// The temporary stream is closed at the end of the statement, so the content is in the file before
// the caller goes on.
void zapis(const std::string& cesta, const std::string& obsah) { std::ofstream(cesta, std::ios::binary) << obsah; }

// Bytes 0, 1, 2, ... so a cut shows where it fell.
std::string vzor(std::size_t n) {
  std::string s(n, '\0');
  // Gives 0, 7, 14 up to 245, then 252 - 251 = 1. As 251 is prime, the pattern repeats only every
  // 251 bytes, so a cut a few bytes off gives different text.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

}  // namespace

TEST(Zapisnik, OrezaniJenNadLimitemNaPosledniPolovinu) {
  testy::DocasnaSlozka f;
  const std::string cesta = f / "aplikace.log";
  // Exactly at the limit nothing is cut; one byte above it, 2097153 bytes shrink to the last
  // 1048576, so the text starts at offset 1048577.
  for (std::size_t velikost : {aplikace::LimitZapisniku, aplikace::LimitZapisniku + 1}) {
    SCOPED_TRACE(velikost);
    const std::string puvodni = vzor(velikost);
    zapis(cesta, puvodni);
    ::chmod(cesta.c_str(), 0600);
    aplikace::oreZapisnik(cesta);
    const std::string ted = precti(cesta);
    if (velikost <= aplikace::LimitZapisniku) {
      EXPECT_EQ(ted, puvodni);
    } else {
      EXPECT_EQ(ted, puvodni.substr(velikost - aplikace::LimitZapisniku / 2));
    }
    EXPECT_EQ(fs::status(cesta).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  aplikace::oreZapisnik(f / "chybi.log", 1);  // missing: nothing, no file made
  EXPECT_FALSE(fs::exists(f / "chybi.log"));
}

TEST(Zapisnik, ZnamkaBehuHlasiJenNedokoncenyBeh) {
  testy::DocasnaSlozka f;
  const std::string slozka = f / "profil";
  zaklad::FalesneHodiny hodiny;
  // The folder does not exist yet: znamkaBehu makes it, which the mode check below relies on.
  auto prvni = aplikace::znamkaBehu(slozka, hodiny);
  EXPECT_FALSE(prvni.byla);
  const std::string cesta = slozka + "/bezi.znamka";
  EXPECT_EQ(zaklad::ctiRfc3339(precti(cesta)), zaklad::tedCas(hodiny));
  EXPECT_EQ(fs::status(cesta).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(slozka).permissions() & fs::perms::all, fs::perms::owner_all);
  // A run that never removed it (killed): the next start sees it once.
  auto druhy = aplikace::znamkaBehu(slozka, hodiny);
  EXPECT_TRUE(druhy.byla);
  druhy.odstran();
  EXPECT_FALSE(fs::exists(cesta));
  // The old marker is looked for before the new one is written, so this says false although it
  // leaves a marker behind.
  EXPECT_FALSE(aplikace::znamkaBehu(slozka, hodiny).byla);
  EXPECT_FALSE(aplikace::znamkaBehu("", hodiny).byla);
}

TEST(Zapisnik, JmenoInstanceProfilu) {
  testy::DocasnaSlozka f;
  fs::create_directories(f / "Profil");
  fs::create_directories(f / "profil");
  EXPECT_EQ(aplikace::jmenoInstance(""), "cz.morvak.vorlanex.aplikace");
  // FNV-1a of the path's bytes, worked out by hand.
  EXPECT_EQ(aplikace::jmenoInstance("/srv/Profil"), "cz.morvak.vorlanex.aplikace.profil-c6eb64e6");
  // Linux folders that differ only in case are two folders: two instances may run.
  EXPECT_NE(aplikace::jmenoInstance(f / "Profil"), aplikace::jmenoInstance(f / "profil"));
  // One folder however written: relatively, with "..", through a link.
  const auto pred = fs::current_path();
  // The working folder belongs to the whole process, so it is put back at the end, before the
  // temporary folder goes away.
  fs::current_path(f.cesta());
  EXPECT_EQ(aplikace::jmenoInstance("Profil"), aplikace::jmenoInstance(f / "Profil"));
  EXPECT_EQ(aplikace::jmenoInstance("profil/../Profil/"), aplikace::jmenoInstance(f / "Profil"));
  fs::create_directory_symlink(f / "Profil", f / "odkaz");
  EXPECT_EQ(aplikace::jmenoInstance("odkaz"), aplikace::jmenoInstance(f / "Profil"));
  fs::current_path(pred);
}

TEST(Zapisnik, JedinaInstanceNaProfil) {
  testy::DocasnaSlozka f;
  auto a = aplikace::jedinaInstance("x", f.cesta());
  ASSERT_TRUE(a.prvni);
  // flock ties the lock to the opened file, not to the process, so a second open is refused even
  // within one process.
  EXPECT_FALSE(aplikace::jedinaInstance("x", f.cesta()).prvni);
  auto jiny = aplikace::jedinaInstance("y", f.cesta());
  EXPECT_TRUE(jiny.prvni);
  a.pust();
  // pust closes the descriptor, which frees the lock; the file itself stays and is simply opened
  // and locked again.
  auto b = aplikace::jedinaInstance("x", f.cesta());
  EXPECT_TRUE(b.prvni);
  b.pust();
  jiny.pust();
  // No runtime folder: runs without the guarantee.
  testy::Promenna bez("XDG_RUNTIME_DIR", "");
  // An empty value is no absolute path, so no lock is tried and the instance counts as the first.
  EXPECT_TRUE(aplikace::jedinaInstance("x").prvni);
}

TEST(Zapisnik, HodnotaPrepinace) {
  struct Pripad {
    std::vector<std::string> argumenty;
    std::string cekam;
  };
  const Pripad pripady[] = {
      {{"-do", "zprava.txt"}, "zprava.txt"},
      {{"-x", "-do=zprava.txt"}, "zprava.txt"},
      {{"-do=a", "-do", "b"}, "a"},      // the first match wins
      {{"x", "-do"}, ""},                // a lone name at the end gives nothing
      {{"-dox", "y", "-do=", "z"}, ""},  // only the name itself or name "="
      {{"-do", "a=b"}, "a=b"},
      {{}, ""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(::testing::PrintToString(p.argumenty));
    // In the fifth case "-dox" fails the test for "=" after the name, and "-do=" returns the empty
    // text behind its "=" without looking at "z".
    EXPECT_EQ(aplikace::hodnotaPrepinace(p.argumenty, "-do"), p.cekam);
  }
}

// The log takes over the process's descriptors 1 and 2: a child process of its own.
TEST(Zapisnik, VystupProcesuARazitka) {
  testy::DocasnaSlozka f;
  const std::string slozka = f / "novy";
  // Output still buffered at the fork would be copied into the child and end up in its log.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto zavri = aplikace::zapisnik(slozka);
    std::printf("ze stdout\n");
    // Stdout into a pipe is buffered in blocks; without the flush this line could land after the
    // stderr one.
    std::fflush(stdout);
    std::fprintf(stderr, "ze stderr\n");
    [[maybe_unused]] int r = std::system("echo z potomka");
    // No newline: the stamping task must still write out the unfinished line and end it.
    std::fprintf(stderr, "bez konce");
    std::fflush(stderr);
    // Points descriptors 1 and 2 at the file, so the pipe reaches its end and the stamping task
    // can finish.
    zavri();
    // Runs no destructors, so the child does not delete the temporary folder the parent is about
    // to read.
    std::_Exit(0);
  }
  int stav = 0;
  ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
  ASSERT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0);
  const std::string cesta = slozka + "/aplikace.log";
  EXPECT_EQ(fs::status(cesta).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(slozka).permissions() & fs::perms::all, fs::perms::owner_all);
  std::istringstream log(precti(cesta));
  std::vector<std::string> radky;
  const std::regex razitko(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
  for (std::string r; std::getline(log, r);) {
    std::smatch m;
    // Every line needs a stamp, the one from the shell's child included; the group keeps the text
    // behind it.
    ASSERT_TRUE(std::regex_match(r, m, razitko)) << r;
    radky.push_back(m[1]);
  }
  ASSERT_EQ(radky.size(), 5u);
  EXPECT_TRUE(radky[0].starts_with("── spuštění, verze ")) << radky[0];
  EXPECT_EQ(radky[1], "ze stdout");
  EXPECT_EQ(radky[2], "ze stderr");
  EXPECT_EQ(radky[3], "z potomka");
  EXPECT_EQ(radky[4], "bez konce");
  EXPECT_TRUE(precti(cesta).ends_with("bez konce\n"));
}

TEST(Zapisnik, PresunStarychDat) {
  testy::DocasnaSlozka f;
  const std::string stara = f / "stara", nova = f / "nova";
  fs::create_directories(stara);
  zapis(stara + "/token", "t");
  aplikace::presunData(stara, nova);
  EXPECT_EQ(precti(nova + "/token"), "t");
  EXPECT_FALSE(fs::exists(stara));
  // The current folder exists: the former one stays where it is, nothing merges.
  fs::create_directories(stara);
  zapis(stara + "/token", "stary");
  // nova is there, so presunData returns before the rename.
  aplikace::presunData(stara, nova);
  EXPECT_EQ(precti(nova + "/token"), "t");
  EXPECT_EQ(precti(stara + "/token"), "stary");
}

// A log the user may not write (a folder or a log of another owner) says "přístup odepřen", and
// nothing is moved aside: it is no stranger file in the log's place. Run as an unprivileged user in
// a child, since root is refused nothing.
TEST(Zapisnik, OdeprenyPristupNicNeodlozi) {
  // First a folder others may only read, so no log can be made. Then a folder open to everyone
  // holding a log only its owner may write; there a move aside would succeed, so leaving the log
  // alone is a real choice.
  struct {
    const char* co;
    fs::perms slozka;
    bool ciziLog;
  } pripady[] = {{"cizí složka",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  false},
                 {"cizí log", fs::perms::all, true}};
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    testy::DocasnaSlozka f;
    // Lets the unprivileged child pass through the temporary folder to the one inside it.
    fs::permissions(f.cesta(), fs::perms::all);
    const std::string slozka = f / "profil";
    fs::create_directory(slozka);
    if (p.ciziLog) zapis(slozka + "/aplikace.log", "cizí\n");
    // Also checks the setup: chmod succeeds only where the log exists and gives -1 where it does
    // not.
    ASSERT_EQ(::chmod((slozka + "/aplikace.log").c_str(), 0600), p.ciziLog ? 0 : -1);
    fs::permissions(slozka, p.slozka);
    int roura[2];
    ASSERT_EQ(::pipe(roura), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(roura[0]);
      // The group goes first: once the user id is given up, the process may no longer change its
      // group.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) std::_Exit(3);
      std::string proc;
      auto zavri = aplikace::zapisnik(slozka, &proc);
      zavri();
      // The reason exists only in the child's memory, so it goes to the parent through the pipe.
      [[maybe_unused]] auto n = ::write(roura[1], proc.data(), proc.size());
      std::_Exit(0);
    }
    ::close(roura[1]);
    std::string proc;
    char b[512];
    // Reads until every write end is closed, which is why the parent has closed its own.
    for (ssize_t n; (n = ::read(roura[0], b, sizeof b)) > 0;) proc.append(b, static_cast<std::size_t>(n));
    ::close(roura[0]);
    int stav = 0;
    ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
    ASSERT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << stav;
    // A refused open gives -1 from the opening step, not the -2 that leads to moving the file
    // aside.
    EXPECT_EQ(proc, slozka + "/aplikace.log: přístup odepřen");
    std::vector<std::string> jmena;
    for (const auto& e : fs::directory_iterator(slozka)) jmena.push_back(e.path().filename());
    // Anything set aside or newly made would show up as an extra name.
    EXPECT_EQ(jmena, p.ciziLog ? std::vector<std::string>{"aplikace.log"} : std::vector<std::string>{});
    if (p.ciziLog) { EXPECT_EQ(precti(slozka + "/aplikace.log"), "cizí\n"); }
  }
}
