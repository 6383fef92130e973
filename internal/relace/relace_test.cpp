#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <signal.h>
// glibc 2.36 declares the pidfd calls without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <future>
#include <thread>

#include "relace/relace.hpp"
#include "testy/cekani.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"

extern char** environ;

namespace {

using testy::Promenna;

std::string precti(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return s;
    s.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> radky(const std::string& s) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto k = s.find('\n', i);
    r.push_back(s.substr(i, k == std::string::npos ? std::string::npos : k - i));
    if (k == std::string::npos) break;
    i = k + 1;
  }
  return r;
}

// A root-owned X authority file in its own folder, as a display manager keeps it.
struct SouborAutority {
  SouborAutority() { std::ofstream(cesta()) << "cookie"; }
  std::string cesta() const { return slozka / "Xauthority"; }
  testy::DocasnaSlozka slozka;
};

// The console of the environment stand-in, put back after the test; its X authority a root-owned
// file unless the test names one.
struct Konzole {
  Konzole(std::optional<std::string> relace, std::optional<std::string> uzivatel, std::string displej = ":241",
          std::optional<std::string> autorita = std::nullopt)
      : relace_("VORLANEX_KONZOLE_RELACE", std::move(relace)),
        uzivatel_("VORLANEX_KONZOLE_UZIVATEL", std::move(uzivatel)),
        displej_("VORLANEX_KONZOLE_DISPLEJ", std::move(displej)),
        autorita_("VORLANEX_KONZOLE_XAUTORITA", autorita ? std::move(*autorita) : vlastni_.cesta()) {}
  std::string autorita() const { return promenna("VORLANEX_KONZOLE_XAUTORITA"); }
  static std::string promenna(const char* jmeno) {
    const char* v = std::getenv(jmeno);
    return v ? v : "";
  }
  SouborAutority vlastni_;
  Promenna relace_, uzivatel_, displej_, autorita_;
};

bool konciDo(pid_t pid, std::chrono::milliseconds kolik) {
  const int fd = ::pidfd_open(pid, 0);
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool konec = ::poll(&p, 1, static_cast<int>(kolik.count())) == 1;
  ::close(fd);
  return konec;
}

}  // namespace

TEST(Konzole, ZastupceZProstredi) {
  ASSERT_TRUE(relace::bezLogind()) << "tady běží logind; zkouška počítá s prostředím bez něj";
  {
    Konzole k(std::nullopt, std::nullopt);
    auto r = relace::KonzolovaRelace();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "u konzole právě není žádná relace");
    auto u = relace::UObrazovky();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Jmeno, "");
    EXPECT_EQ(u->Relace, "");
    EXPECT_FALSE(relace::maMistniRelaci(65534));
  }
  {
    // The sign-in screen: a session without a user.
    Konzole k("7", "");
    auto r = relace::KonzolovaRelace();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "7");
    auto u = relace::UObrazovky();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Jmeno, "");
    auto p = relace::SpustPodPrihlasenym("7", "/bin/true", {});
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error() == relace::ErrNeniPrihlaseny);
  }
  {
    Konzole k("7", "nobody");
    auto u = relace::UObrazovky();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Jmeno, "nobody");
    EXPECT_EQ(u->Relace, "7");
    EXPECT_TRUE(relace::maMistniRelaci(65534));
    EXPECT_FALSE(relace::maMistniRelaci(0));
    auto jina = relace::SpustPodPrihlasenym("8", "/bin/true", {});
    ASSERT_FALSE(jina);
    EXPECT_EQ(jina.error().text(), "token uživatele v relaci 8: relace 8 neexistuje");
  }
}

// Without logind the X authority is held to what logind's sessions are: root reads it for the
// console's user only when it is a regular file of that user or of root that no one else may write.
TEST(Konzole, XAutoritaZProstrediJenDuveryhodna) {
  ASSERT_TRUE(relace::bezLogind());
  testy::DocasnaSlozka d;
  const uid_t nikdo = relace::identitaUzivatele("nobody").value().Uid;
  const auto soubor = [&](const std::string& jmeno, uid_t vlastnik, mode_t mod) {
    const std::string c = d / jmeno;
    std::ofstream(c) << "cookie";
    EXPECT_EQ(::chown(c.c_str(), vlastnik, 0), 0);
    EXPECT_EQ(::chmod(c.c_str(), mod), 0);
    return c;
  };
  const std::string uzivatele = soubor("uzivatele", nikdo, 0600), roota = soubor("roota", 0, 0644),
                    cizi = soubor("cizi", 4242, 0600), zapisovatelny = soubor("zapisovatelny", 0, 0666);
  ASSERT_EQ(::symlink(roota.c_str(), (d / "odkaz").c_str()), 0);
  const struct Pripad {
    std::string autorita, uzivatel;
    bool plati;
  } pripady[] = {
      {uzivatele, "nobody", true},    {roota, "nobody", true},       {roota, "", true},
      {uzivatele, "", false},         {cizi, "nobody", false},       {zapisovatelny, "nobody", false},
      {d / "odkaz", "nobody", false}, {d / "neni", "nobody", false}, {d.cesta(), "nobody", false},
      {"relativni", "nobody", false},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.autorita + " pro „" + c.uzivatel + "“");
    Konzole k("7", c.uzivatel, ":241", c.autorita);
    auto r = relace::relaceId("7");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->XAutorita, c.plati ? c.autorita : "");
  }
}

// The child runs as the console user with that user's groups, in the program's folder, with an
// environment of its own, and gets its arguments unchanged.
TEST(SpustPodPrihlasenym, UzivatelProstrediAVystup) {
  Konzole k("3", "nobody");
  Promenna tajne("VORLANEX_TAJNE_SLUZBY", "nesmi-ven");
  relace::NastaveniProudu proudy;
  proudy.Vystup = relace::Proud::Roura;
  proudy.ChybyDoVystupu = true;
  auto p = relace::SpustPodPrihlasenym(
      "3", "/bin/sh",
      {"-c", "id -u; id -g; id -G; pwd; printf '<%s>\\n' \"$@\"; echo chyba >&2; env | LC_ALL=C sort", "sh",
       "dva  mezery", "\"uvozovky\" a 'apostrofy'", ""},
      proudy);
  ASSERT_TRUE(p) << p.error().text();
  const auto vystup = radky(precti((*p)->vystup()));
  auto konec = (*p)->Pockej();
  ASSERT_TRUE(konec) << konec.error().text();
  EXPECT_EQ(*konec, 0);
  ASSERT_GE(vystup.size(), 9u);
  EXPECT_EQ(vystup[0], "65534");
  EXPECT_EQ(vystup[1], "65534");
  EXPECT_EQ(vystup[2], "65534");  // root's groups are gone
  EXPECT_EQ(vystup[3], std::filesystem::canonical("/bin").string());
  EXPECT_EQ(vystup[4], "<dva  mezery>");
  EXPECT_EQ(vystup[5], "<\"uvozovky\" a 'apostrofy'>");
  EXPECT_EQ(vystup[6], "<>");
  EXPECT_EQ(vystup[7], "chyba");
  std::vector<std::string> env(vystup.begin() + 8, vystup.end());
  std::erase_if(env, [](const std::string& r) {
    return r.starts_with("PWD=") || r.starts_with("SHLVL=") || r.starts_with("_=");
  });
  const std::vector<std::string> cekano = {
      "DISPLAY=:241",
      "HOME=/nonexistent",
      "LOGNAME=nobody",
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "SHELL=/usr/sbin/nologin",
      "USER=nobody",
      "XAUTHORITY=" + k.autorita(),
      "XDG_SESSION_ID=3",
  };
  EXPECT_EQ(env, cekano);
}

TEST(SpustPodPrihlasenym, ChybaPredSpustenimProgramu) {
  Konzole k("3", "nobody");
  auto p = relace::SpustPodPrihlasenym("3", "/neni/takovy-program", {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), "spuštění pod uživatelem: pracovní složka /neni: soubor nebo složka neexistuje");
  p = relace::SpustPodPrihlasenym("3", "/bin/neni-takovy-program", {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(),
            "spuštění pod uživatelem: program /bin/neni-takovy-program nejde spustit: soubor nebo složka neexistuje");
}

// Pockej on one task, Zabij on another; the process group goes with it.
TEST(Proces, ZabijeniPresPidfd) {
  Konzole k("3", "nobody");
  relace::NastaveniProudu proudy;
  proudy.Vystup = relace::Proud::Roura;
  auto p = relace::SpustPodPrihlasenym("3", "/bin/sh", {"-c", "sleep 60 & echo $!; wait"}, proudy);
  ASSERT_TRUE(p) << p.error().text();
  std::string pidVnuka;
  char c;
  while (::read((*p)->vystup(), &c, 1) == 1 && c != '\n') pidVnuka.push_back(c);
  const pid_t vnuk = static_cast<pid_t>(std::stol(pidVnuka));
  EXPECT_EQ(::getpgid((*p)->pid()), (*p)->pid()) << "dítě má mít vlastní skupinu procesů";

  std::atomic<pid_t> cekajici{0};
  auto cekani = std::async(std::launch::async, [&] {
    cekajici = gettid();
    return (*p)->Pockej();
  });
  // The kill lands while Pockej sleeps in its wait.
  ASSERT_TRUE(testy::pockej([&] { return cekajici != 0 && testy::spiVJadru(cekajici); }));
  (*p)->Zabij();
  // Left alone the shell ends after 60 s with 0; 1 says Zabij ended it while Pockej waited.
  ASSERT_EQ(cekani.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "Zabij čekání neukončilo";
  const zaklad::Vysledek<int> konec = cekani.get();
  ASSERT_TRUE(konec) << konec.error().text();
  EXPECT_EQ(*konec, 1);
  EXPECT_TRUE(konciDo(vnuk, std::chrono::seconds(5))) << "vnuk ve skupině přežil";
  (*p)->Zabij();  // after the wait: nothing
  auto znovu = (*p)->Pockej();
  EXPECT_FALSE(znovu);
}

TEST(Proces, KodyKonce) {
  relace::Spusteni s;
  s.Cesta = "/bin/sh";
  s.Argumenty = {"-c", "exit 5"};
  auto p = relace::spust(s);
  ASSERT_TRUE(p) << p.error().text();
  auto k = (*p)->Pockej();
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, 5);

  s.Argumenty = {"-c", "kill -TERM $$"};
  p = relace::spust(s);
  ASSERT_TRUE(p);
  k = (*p)->Pockej();
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(), "proces skončil signálem 15 (TERM)");
}

// A child that hangs before its program (its working folder is on a file system whose server never
// answers) is killed after the start's time limit, and the start fails saying so.
TEST(Proces, DiteZaseknutePredSpustenimSeUkonci) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  const std::string slozka = "/tmp/vorlanex-mlcici-" + std::to_string(::getpid());
  ASSERT_TRUE(std::filesystem::create_directory(slozka));
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fuse, 0) << std::strerror(errno);
  const std::string volby = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
  ASSERT_EQ(::mount("mlcici", slozka.c_str(), "fuse", MS_NOSUID | MS_NODEV, volby.c_str()), 0) << std::strerror(errno);
  relace::Spusteni s;
  s.Cesta = "/bin/true";
  s.Slozka = slozka;
  auto p = relace::spust(s);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), "program /bin/true se do 10s nespustil, proces byl ukončen");
  ::umount2(slozka.c_str(), MNT_DETACH);
  ::close(fuse);
  std::filesystem::remove(slozka);
}

// A command as root inside the session: the service's environment with the session's display,
// exactly one entry per variable, standard input and output as pipes.
TEST(PrikazJakoSystem, ProstrediRelaceARoury) {
  Konzole k("4", "nobody", ":242");
  Promenna displej("DISPLAY", ":99");
  Promenna autorita("XAUTHORITY", "/root/.Xauthority");
  Promenna klic("SEZNAMENI_KLIC", "klic-stroje");
  auto p = relace::PrikazJakoSystem("4", "/bin/sh", {"-c", "id -u; cat; env | LC_ALL=C sort"});
  relace::nastavPromennou(p.Parametry.Prostredi, "SEZNAMENI_KLIC", "klic-relace");
  p.Parametry.Proudy.Vstup = relace::Proud::Roura;
  p.Parametry.Proudy.Vystup = relace::Proud::Roura;
  auto r = p.Spust();
  ASSERT_TRUE(r) << r.error().text();
  const std::string radek = "vorlanex-konec:technik\n";
  ASSERT_EQ(::write(p.proces()->vstup(), radek.data(), radek.size()), static_cast<ssize_t>(radek.size()));
  p.proces()->zavriVstup();
  const auto vystup = radky(precti(p.proces()->vystup()));
  auto konec = p.Pockej();
  ASSERT_TRUE(konec);
  EXPECT_EQ(*konec, 0);
  ASSERT_GE(vystup.size(), 2u);
  EXPECT_EQ(vystup[0], "0");
  EXPECT_EQ(vystup[1], "vorlanex-konec:technik");
  auto pocet = [&](std::string_view zacatek) {
    return std::count_if(vystup.begin(), vystup.end(), [&](const std::string& s) { return s.starts_with(zacatek); });
  };
  EXPECT_EQ(pocet("SEZNAMENI_KLIC="), 1);
  EXPECT_EQ(pocet("SEZNAMENI_KLIC=klic-relace"), 1);
  EXPECT_EQ(pocet("DISPLAY=:242"), 1);
  EXPECT_EQ(pocet("DISPLAY="), 1);
  EXPECT_EQ(pocet("XAUTHORITY=" + k.autorita()), 1);
  EXPECT_EQ(pocet("VORLANEX_KONZOLE_RELACE=4"), 1);  // the service's own environment stays

  auto bez = relace::PrikazJakoSystem("5", "/bin/true", {});
  r = bez.Spust();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "relace 5 neexistuje");
}

// The user's sound server counts only when nothing of another user lies on its way: the service
// keeps its own otherwise.
TEST(PrikazJakoSystem, ZvukovyServerUzivatele) {
  Konzole k("4", "nobody");
  Promenna server("PULSE_SERVER", "unix:/sluzby");
  Promenna susenka("PULSE_COOKIE", "/root/.config/pulse/cookie");
  testy::DocasnaSlozka f;
  const uid_t nikdo = relace::identitaUzivatele("nobody").value().Uid;
  // Each case: the runtime folder, and what owns its pulse folder and socket.
  struct Pripad {
    const char* nazev;
    uid_t slozka, socket;
    bool odkaz;  // pulse is a link to a folder of the user
    bool vezme;
  };
  const Pripad pripady[] = {
      {"vlastni", nikdo, nikdo, false, true},
      {"socket-ciziho", nikdo, 0, false, false},
      {"slozka-ciziho", 1234, nikdo, false, false},
      {"odkaz", nikdo, nikdo, true, false},
  };
  for (const Pripad& p : pripady) {
    const std::string beh = f / p.nazev, pulse = beh + (p.odkaz ? "/jinde" : "/pulse");
    ASSERT_EQ(::mkdir(beh.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(pulse.c_str(), 0700), 0);
    if (p.odkaz) { ASSERT_EQ(::symlink(pulse.c_str(), (beh + "/pulse").c_str()), 0); }
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s/native", pulse.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
    ASSERT_EQ(::chown(pulse.c_str(), p.slozka, p.slozka), 0);
    ASSERT_EQ(::chown(a.sun_path, p.socket, p.socket), 0);

    Promenna b("VORLANEX_KONZOLE_BEH", beh);
    auto prikaz = relace::PrikazJakoSystem("4", "/bin/true", {});
    const auto& env = prikaz.Parametry.Prostredi;
    auto ma = [&](const std::string& zaznam) { return std::ranges::find(env, zaznam) != env.end(); };
    if (p.vezme) {
      EXPECT_TRUE(ma("PULSE_SERVER=unix:" + beh + "/pulse/native")) << p.nazev;
      // nobody's home holds no cookie: no cookie of root's goes with the user's server.
      EXPECT_FALSE(std::ranges::any_of(env, [](const std::string& z) { return z.starts_with("PULSE_COOKIE="); }));
    } else {
      EXPECT_TRUE(ma("PULSE_SERVER=unix:/sluzby")) << p.nazev;
      EXPECT_TRUE(ma("PULSE_COOKIE=/root/.config/pulse/cookie")) << p.nazev;
    }
  }
}

TEST(PrikazJakoSystem, MimoRootaNespusti) {
  Konzole k("4", "nobody");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    auto p = relace::PrikazJakoSystem("4", "/bin/true", {});
    auto r = p.Spust();
    const bool spravne = !r && r.error().text() ==
                                   "relaci tokenu nelze přepsat na 4: Operation not permitted (spouští se to jako "
                                   "služba pod rootem?)";
    ::_exit(spravne ? 0 : 1);
  }
  int stav = 0;
  ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
  ASSERT_TRUE(WIFEXITED(stav));
  EXPECT_EQ(WEXITSTATUS(stav), 0);
}

// Without root no program starts as another user; a session without a user says so first.
TEST(SpustPodPrihlasenym, MimoRootaBezOpravneni) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    int vysledek = 0;
    {
      Konzole k("4", "nobody");
      auto p = relace::SpustPodPrihlasenym("4", "/bin/true", {});
      if (p || !zaklad::je(p.error(), relace::ErrBezOpravneni)) vysledek |= 1;
    }
    {
      Konzole k("4", "");
      auto p = relace::SpustPodPrihlasenym("4", "/bin/true", {});
      if (p || !zaklad::je(p.error(), relace::ErrNeniPrihlaseny)) vysledek |= 2;
    }
    ::_exit(vysledek);
  }
  int stav = 0;
  ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
  ASSERT_TRUE(WIFEXITED(stav));
  EXPECT_EQ(WEXITSTATUS(stav), 0);
}

// A service that dies takes its children with it, also those it runs as another user (a change of
// user clears what the child was to get at its parent's death): the program runs this test again as
// a helper that starts a child, reports its pid and exits without waiting.
TEST(Proces, SmrtSluzbyUkonciDite) {
  if (const char* kdo = std::getenv("VORLANEX_TEST_SIROTEK")) {
    relace::Spusteni s;
    s.Cesta = "/bin/sleep";
    s.Argumenty = {"60"};
    if (std::string_view(kdo) == "1000") s.Uzivatel = relace::Identita{.Uid = 1000, .Gid = 1000};
    auto p = relace::spust(s);
    if (!p) ::_exit(2);
    const std::string pid = "PID " + std::to_string((*p)->pid()) + "\n";
    [[maybe_unused]] auto n = ::write(1, pid.data(), pid.size());
    ::_exit(0);
  }
  char program[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", program, sizeof program - 1), 0);
  for (const std::string kdo : {"sluzba", "1000"}) {
    SCOPED_TRACE(kdo);
    int roura[2];
    ASSERT_EQ(::pipe(roura), 0);
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_adddup2(&akce, roura[1], 1);
    posix_spawn_file_actions_addclose(&akce, roura[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("VORLANEX_TEST_SIROTEK=" + kdo);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {program, "--gtest_filter=Proces.SmrtSluzbyUkonciDite", nullptr};
    pid_t pomocnik = 0;
    ASSERT_EQ(::posix_spawn(&pomocnik, program, &akce, nullptr, const_cast<char* const*>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&akce);
    ::close(roura[1]);
    const std::string vystup = precti(roura[0]);
    ::close(roura[0]);
    int stav = 0;
    ASSERT_EQ(::waitpid(pomocnik, &stav, 0), pomocnik);
    ASSERT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << vystup;
    const auto kde = vystup.find("PID ");
    ASSERT_NE(kde, std::string::npos) << vystup;
    const pid_t dite = static_cast<pid_t>(std::stol(vystup.substr(kde + 4)));
    const bool skoncilo = konciDo(dite, std::chrono::seconds(5));
    EXPECT_TRUE(skoncilo) << "dítě přežilo smrt služby";
    if (!skoncilo) ::kill(dite, SIGKILL);
  }
}
