#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "bdeni/bdeni.hpp"
#include "bdeni/bdeni_linux.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/program.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/sbernice.hpp"
#include "testy/xvfb.hpp"

namespace bdeni {
namespace {

using namespace std::chrono_literals;

// ---------- the keep-awake hook ----------

class Hak : public ::testing::Test {
 protected:
  void TearDown() override { NastavDrzak(drzLinux); }
};

TEST_F(Hak, BezHakuUvolneniNicNedela) {
  NastavDrzak({});
  auto u = Drz(DuvodPodpory);
  ASSERT_TRUE(u);
  u();
  u();
}

TEST_F(Hak, HakDostaneDuvodAUvolniJenJednou) {
  std::string duvod;
  int uvolneno = 0;
  NastavDrzak([&](std::string_view d) -> Uvolneni {
    duvod = d;
    return [&] { ++uvolneno; };
  });
  auto u = Drz(DuvodPodpory);
  EXPECT_EQ(duvod, "Vorlanex: probiha vzdalena podpora");
  u();
  EXPECT_EQ(uvolneno, 1);
}

// ---------- the Linux keep-awake on a private X server ----------

// The X server's own view of its saver, from one reply: its state and the idle time its time-out
// counts from (input and a reset of the saver start it again).
struct Setric {
  int stav = -1;
  std::chrono::milliseconds necinnost{0};
};

Setric setric(Display* d) {
  XScreenSaverInfo* i = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(d, DefaultRootWindow(d), i);
  const Setric s{i->state, std::chrono::milliseconds(i->idle)};
  XFree(i);
  return s;
}

int stavSetrice(Display* d) { return setric(d).stav; }

// The saver of a 1 s time-out: on after a quiet while, unless someone holds it off.
TEST(DrzLinux, SetricSeBehemDrzeniNezapneAPoUvolneniAno) {
  testy::Xvfb x;
  ASSERT_FALSE(x.jmeno().empty());
  testy::Promenna displej("DISPLAY", x.jmeno());
  testy::Promenna sbernice("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorlanex-test-bus");
  testy::ZachytLogu log;
  Display* d = XOpenDisplay(x.jmeno().c_str());
  ASSERT_NE(d, nullptr);
  XSetScreenSaver(d, 1, 0, PreferBlanking, AllowExposures);
  XForceScreenSaver(d, ScreenSaverReset);
  XSync(d, False);
  ASSERT_TRUE(testy::pockej([&] { return stavSetrice(d) == ScreenSaverOn; }))
      << "the saver must come on by itself, else this test shows nothing";

  // The hold suspends the saver and resets it, so the saver that is on goes off: the hold has taken
  // effect (nothing else gives this server input or resets its saver).
  auto u = drzLinux(DuvodPodpory);
  ASSERT_TRUE(testy::pockej([&] { return stavSetrice(d) == ScreenSaverOff; }))
      << "the hold did not switch the saver off";
  // That it stays off is read from the server's own timer, not after a sleep of the test's: the idle
  // time its 1 s time-out counts from grows past three time-outs, and that same reply still says off.
  // Without the hold the server switches the saver on once that idle time passes 1 s (as above), and
  // it runs its due timers before it answers a request; a slow test or server only delays the reply.
  Setric s;
  ASSERT_TRUE(testy::pockej([&] {
    s = setric(d);
    return s.necinnost >= 3s;
  }));
  EXPECT_EQ(s.stav, ScreenSaverOff) << "the saver came on while held";

  u();
  u();  // a second release returns at once
  // The release starts the time-out again: the saver comes on by itself.
  EXPECT_TRUE(testy::pockej([&] { return stavSetrice(d) == ScreenSaverOn; }));
  XCloseDisplay(d);

  // Without logind only the sleep half is missing, and that is said once.
  auto radky = log.radky();
  ASSERT_EQ(radky.size(), 1u);
  EXPECT_TRUE(
      radky[0].starts_with("⚠ bdění: uspání počítače nejde zablokovat: systémová sběrnice D-Bus není k dispozici"))
      << radky[0];
}

TEST(DrzLinux, BezDisplejeHlasiChybejiciSetric) {
  testy::Promenna displej("DISPLAY", std::nullopt);
  testy::Promenna sbernice("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorlanex-test-bus");
  testy::ZachytLogu log;
  auto u = drzLinux(DuvodPodpory);
  u();
  auto radky = log.radky();
  ASSERT_EQ(radky.size(), 2u);
  EXPECT_EQ(radky[1], "⚠ bdění: spořič obrazovky nejde pozastavit: X displej se nepodařilo otevřít\n");
}

TEST(DrzLinux, ServerOdejdeBehemDrzeni) {
  auto x = std::make_unique<testy::Xvfb>();
  ASSERT_FALSE(x->jmeno().empty());
  testy::Promenna displej("DISPLAY", x->jmeno());
  testy::Promenna sbernice("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorlanex-test-bus");
  testy::ZachytLogu log;
  // The saver forced on, so the hold's reset shows when the hold has its connection to the server.
  Display* d = XOpenDisplay(x->jmeno().c_str());
  ASSERT_NE(d, nullptr);
  XForceScreenSaver(d, ScreenSaverActive);
  XSync(d, False);
  ASSERT_EQ(stavSetrice(d), ScreenSaverOn);
  auto u = drzLinux(DuvodPodpory);
  ASSERT_TRUE(testy::pockej([&] { return stavSetrice(d) != ScreenSaverOn; })) << "the hold did not reach the server";
  XCloseDisplay(d);
  x.reset();
  // The release neither hangs nor takes the process down with the dead connection.
  auto hotovo = std::async(std::launch::async, [&] { u(); });
  EXPECT_EQ(hotovo.wait_for(5s), std::future_status::ready);
}

// ---------- logind stand-in on a private bus ----------

// A private system bus and a stand-in for logind's Inhibit on it: hands out the write end of a pipe
// and keeps the read end, so the test sees when the inhibitor is let go.
class ZaLogind {
 public:
  ZaLogind() {
    if (!sbernice_.bezi()) return;
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, sbernice_.adresa().c_str());
    sd_bus_set_bus_client(bus_, 1);
    sd_bus_negotiate_fds(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    static const sd_bus_vtable tabulka[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &ZaLogind::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", tabulka, this);
    if (sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0) return;
    vlakno_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 50'000);
      }
    });
    pripraven_ = true;
  }
  ~ZaLogind() {
    vlakno_ = {};
    if (bus_) sd_bus_flush_close_unref(bus_);
    if (ctecka_ >= 0) close(ctecka_);
  }
  bool pripraven() const { return pripraven_; }
  std::string argumenty() {
    std::lock_guard l(m_);
    return argumenty_;
  }
  // Whether every copy of the handed-out descriptor has been closed, waiting up to `kolik`.
  bool pusteno(std::chrono::milliseconds kolik) {
    pollfd p{ctecka_, POLLIN, 0};
    return ctecka_ >= 0 && poll(&p, 1, static_cast<int>(kolik.count())) > 0 && (p.revents & POLLHUP);
  }

 private:
  static int inhibit(sd_bus_message* m, void* ja, sd_bus_error*) {
    auto* z = static_cast<ZaLogind*>(ja);
    const char *co, *kdo, *proc, *rezim;
    if (sd_bus_message_read(m, "ssss", &co, &kdo, &proc, &rezim) < 0) return -EINVAL;
    int roura[2];
    if (pipe2(roura, O_CLOEXEC) != 0) return -errno;
    {
      std::lock_guard l(z->m_);
      z->argumenty_ = std::string(co) + "|" + kdo + "|" + proc + "|" + rezim;
      z->ctecka_ = roura[0];
    }
    const int r = sd_bus_reply_method_return(m, "h", roura[1]);
    close(roura[1]);
    return r;
  }

  testy::SystemovaSbernice sbernice_;
  sd_bus* bus_ = nullptr;
  std::jthread vlakno_;
  bool pripraven_ = false;
  std::mutex m_;
  std::string argumenty_;
  int ctecka_ = -1;
};

TEST(DrzLinux, LogindDrziZamekDoUvolneni) {
  ZaLogind logind;
  ASSERT_TRUE(logind.pripraven());
  testy::Promenna displej("DISPLAY", std::nullopt);
  testy::ZachytLogu log;
  auto u = drzLinux(DuvodPodpory);
  testy::vyckej([&] { return !logind.argumenty().empty(); }, 2s);
  EXPECT_EQ(logind.argumenty(), "sleep:idle|Vorlanex|Vorlanex: probiha vzdalena podpora|block");
  EXPECT_FALSE(logind.pusteno(200ms)) << "the inhibitor must be held until the release";
  u();
  EXPECT_TRUE(logind.pusteno(0ms)) << "the release returns only after the inhibitor is let go";
  for (const auto& r : log.radky()) EXPECT_EQ(r.find("uspání"), std::string::npos) << r;
}

// ---------- the one-transmitter lock ----------

class Zamek : public ::testing::Test {
 protected:
  testy::DocasnaSlozka slozka_;
  std::string cesta_ = slozka_ / "vysilac";
};

TEST_F(Zamek, DruhyJeOdmitnutADoUvolneni) {
  auto prvni = zamkniSoubor(cesta_);
  ASSERT_TRUE(prvni.has_value());
  auto druhy = zamkniSoubor(cesta_);
  ASSERT_FALSE(druhy.has_value());
  EXPECT_TRUE(zaklad::je(druhy.error(), ChybaJinaPodpora));
  EXPECT_EQ(druhy.error().text(), "na tomhle počítači už běží jiná vzdálená podpora");
  (*prvni)();
  (*prvni)();
  EXPECT_FALSE(std::filesystem::exists(cesta_));
  auto treti = zamkniSoubor(cesta_);
  ASSERT_TRUE(treti.has_value());
  struct stat s {};
  ASSERT_EQ(stat(cesta_.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u) << "nobody else may open it, so nobody else can hold it";
  (*treti)();
}

TEST_F(Zamek, DrziHoJinyProces) {
  int roura[2];
  ASSERT_EQ(pipe(roura), 0);
  const pid_t dite = fork();
  if (dite == 0) {
    auto z = zamkniSoubor(cesta_);
    char c = z ? 'a' : 'n';
    (void)!write(roura[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(roura[0], &c, 1), 1);
  ASSERT_EQ(c, 'a');
  auto z = zamkniSoubor(cesta_);
  EXPECT_FALSE(z.has_value());
  kill(dite, SIGKILL);
  waitpid(dite, nullptr, 0);
  // A holder that died leaves its file behind; the lock itself went with it.
  EXPECT_TRUE(std::filesystem::exists(cesta_));
  auto po = zamkniSoubor(cesta_);
  EXPECT_TRUE(po.has_value());
  if (po) (*po)();
  close(roura[0]);
  close(roura[1]);
}

// Tests run as root, whose lock name lies in a folder everybody writes to: whatever is found under
// it that is not root's own plain file is replaced, never followed or held.
TEST_F(Zamek, CoKorenNajdePodSvymJmenemNahradi) {
  ASSERT_EQ(geteuid(), 0u) << "zámek roota zkouší jen root: testy se spouštějí jako root";
  struct Pripad {
    const char* jmeno;
    std::function<void(const std::string&)> priprav;
  };
  const std::vector<Pripad> pripady = {
      {"zapisovatelny pro vsechny",
       [](const std::string& c) {
         std::ofstream(c).put('x');
         chmod(c.c_str(), 0666);
       }},
      {"zapisovatelny pro skupinu",
       [](const std::string& c) {
         std::ofstream(c).put('x');
         chmod(c.c_str(), 0664);
       }},
      {"cizi vlastnik",
       [](const std::string& c) {
         std::ofstream(c).put('x');
         ASSERT_EQ(chown(c.c_str(), 65534, 65534), 0);
       }},
      {"odkaz", [this](const std::string& c) { ASSERT_EQ(symlink((slozka_ / "jinam").c_str(), c.c_str()), 0); }},
      {"roura", [](const std::string& c) { ASSERT_EQ(mkfifo(c.c_str(), 0644), 0); }},
      {"druhe jmeno",
       [this](const std::string& c) {
         std::ofstream(slozka_ / "original").put('x');
         ASSERT_EQ(link((slozka_ / "original").c_str(), c.c_str()), 0);
       }},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    std::filesystem::remove(cesta_);
    p.priprav(cesta_);
    auto z = zamkniSoubor(cesta_);
    ASSERT_TRUE(z.has_value()) << z.error().text();
    struct stat s {};
    ASSERT_EQ(lstat(cesta_.c_str(), &s), 0);
    EXPECT_TRUE(S_ISREG(s.st_mode));
    EXPECT_EQ(s.st_uid, 0u);
    EXPECT_EQ(s.st_nlink, 1u);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    (*z)();
  }
  EXPECT_FALSE(std::filesystem::exists(slozka_ / "jinam")) << "a link must not be followed";
  EXPECT_EQ(std::filesystem::file_size(slozka_ / "original"), 1u);
}

// Runs `f` in a child process as `uid`; the child reports its one-character answer and then waits
// (holding whatever it took) until the end of the scope.
class JakoUzivatel {
 public:
  JakoUzivatel(uid_t uid, const std::function<char()>& f) {
    int r[2];
    if (pipe(r) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char c = '!';
      if (setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0) c = f();
      (void)!write(r[1], &c, 1);
      pause();
      _exit(0);
    }
    close(r[1]);
    if (read(r[0], &odpoved_, 1) != 1) odpoved_ = 0;
    close(r[0]);
  }
  ~JakoUzivatel() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  char odpoved() const { return odpoved_; }

 private:
  pid_t pid_ = -1;
  char odpoved_ = 0;
};

// The outcome of a lock attempt as one character: 'a' taken (and kept), 'j' another support runs,
// 'c' another error.
char pokus(const MistaZamku& m) {
  auto z = zamkniVysilacNa(m);
  if (z) {
    static auto drz = *z;  // kept by the child until it is killed
    return 'a';
  }
  return zaklad::je(z.error(), ChybaJinaPodpora) ? 'j' : 'c';
}

// Root (the service) and the console user's transmitter of the console's display exclude each other;
// a third user can neither plant nor hold anything that stops either of them, not even by running
// this program, and the console user's transmitter of an X server of its own does not stop root.
TEST_F(Zamek, KorenAUzivatelSeVylucujiCiziNeblokuje) {
  ASSERT_EQ(geteuid(), 0u) << "jednat za jiné uživatele smí jen root: testy se spouštějí jako root";
  constexpr uid_t Zakaznik = 1000, Cizi = 2000;
  const std::string koren = slozka_.cesta();
  ASSERT_EQ(chmod(koren.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((koren + "/lock").c_str(), 01777), 0);
  ASSERT_EQ(chmod((koren + "/lock").c_str(), 01777), 0);
  ASSERT_EQ(mkdir((koren + "/user").c_str(), 0755), 0);
  for (uid_t u : {Zakaznik, Cizi}) {
    const std::string s = koren + "/user/" + std::to_string(u);
    ASSERT_EQ(mkdir(s.c_str(), 0700), 0);
    ASSERT_EQ(chown(s.c_str(), u, u), 0);
  }
  const MistaZamku m{.Spolecny = koren + "/lock/cz.morvak.vorlanex.vysilac",
                     .Uzivatele = koren + "/user",
                     .Konzole = Zakaznik,
                     .Displej = ":0"};
  // A user's transmitter sending `displej`.
  auto vysilajici = [&](const char* displej) {
    MistaZamku u = m;
    u.Konzole.reset();
    u.Displej = displej;
    return u;
  };

  // The stranger plants root's name and holds it, and runs this program's transmitter (an SSH login,
  // an X server of its own).
  JakoUzivatel zaber(Cizi, [&] {
    const int fd = open(m.Spolecny.c_str(), O_RDWR | O_CREAT, 0644);
    return fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'a' : 'n';
  });
  ASSERT_EQ(zaber.odpoved(), 'a');
  JakoUzivatel ciziVysilac(Cizi, [&] { return pokus(vysilajici(":0")); });
  ASSERT_EQ(ciziVysilac.odpoved(), 'a');
  {
    // The console user holds a file of the name in its run folder with another program.
    const std::string soubor = m.Uzivatele + "/" + std::to_string(Zakaznik) + "/cz.morvak.vorlanex.vysilac";
    testy::Program jiny(
        {"/usr/bin/setpriv", "--reuid=1000", "--regid=1000", "--clear-groups", "flock", "-o", soubor, "sleep", "30"},
        {});
    ASSERT_TRUE(testy::pockej([&] {
      std::ifstream f("/proc/locks");
      std::stringstream t;
      t << f.rdbuf();
      struct stat s {};
      return lstat(soubor.c_str(), &s) == 0 && t.str().find(":" + std::to_string(s.st_ino) + " ") != std::string::npos;
    }));
    auto sluzba = zamkniVysilacNa(m);
    ASSERT_TRUE(sluzba.has_value()) << sluzba.error().text();
    (*sluzba)();
    jiny.zabij();
  }

  {
    auto sluzba = zamkniVysilacNa(m);
    ASSERT_TRUE(sluzba.has_value()) << sluzba.error().text();
    // Root's file is closed to the stranger, and the console user's transmitter gives way to it.
    JakoUzivatel drzet(Cizi, [&] { return open(m.Spolecny.c_str(), O_RDONLY) < 0 && errno == EACCES ? 'n' : 'o'; });
    EXPECT_EQ(drzet.odpoved(), 'n');
    JakoUzivatel zakaznik(Zakaznik, [&] { return pokus(vysilajici(":0")); });
    EXPECT_EQ(zakaznik.odpoved(), 'j');
    // Nor does it run beside the service when its own run folder is open to its group (or missing).
    const std::string vlastni = m.Uzivatele + "/" + std::to_string(Zakaznik);
    ASSERT_EQ(chmod(vlastni.c_str(), 0770), 0);
    JakoUzivatel otevrena(Zakaznik, [&] { return pokus(vysilajici(":0")); });
    EXPECT_EQ(otevrena.odpoved(), 'j');
    ASSERT_EQ(chmod(vlastni.c_str(), 0700), 0);
    (*sluzba)();
  }
  {
    JakoUzivatel zakaznik(Zakaznik, [&] { return pokus(vysilajici("unix:0.0")); });
    ASSERT_EQ(zakaznik.odpoved(), 'a');
    auto sluzba = zamkniVysilacNa(m);
    ASSERT_FALSE(sluzba.has_value());
    EXPECT_TRUE(zaklad::je(sluzba.error(), ChybaJinaPodpora));
  }
  {
    // The console user sends an X server of its own: the console is free for the service.
    JakoUzivatel zakaznik(Zakaznik, [&] { return pokus(vysilajici(":5")); });
    ASSERT_EQ(zakaznik.odpoved(), 'a');
    auto sluzba = zamkniVysilacNa(m);
    ASSERT_TRUE(sluzba.has_value()) << sluzba.error().text();
    (*sluzba)();
  }
  // The console user's transmitter gone, the service runs again.
  auto sluzba = zamkniVysilacNa(m);
  ASSERT_TRUE(sluzba.has_value()) << sluzba.error().text();
  (*sluzba)();
}

TEST_F(Zamek, BezSlozkyBeziBezZamku) {
  auto z = zamkniSoubor(slozka_ / "neni/vysilac");
  ASSERT_TRUE(z.has_value());
  (*z)();
}

// Root finds the console's user and display itself (logind's files, or the service's environment
// where logind does not run): that user's transmitter of the console's display stops the service,
// the same user's transmitter of an X server of its own does not. Both sides take the lock as the
// program does, in lock folders of this namespace's own.
TEST(ZamekVysilace, KorenSamNajdeKonzoli) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  constexpr uid_t Nikdo = 65534;
  const std::string beh = "/run/user/" + std::to_string(Nikdo);
  ASSERT_EQ(mount("none", "/run/lock", "tmpfs", 0, "mode=1777"), 0);
  ASSERT_EQ(mount("none", "/run/user", "tmpfs", 0, "mode=0755"), 0);
  ASSERT_EQ(mount("none", "/run/systemd", "tmpfs", 0, "mode=0755"), 0);
  ASSERT_EQ(mkdir(beh.c_str(), 0700), 0);
  ASSERT_EQ(chown(beh.c_str(), Nikdo, Nikdo), 0);
  for (const char* s : {"/run/systemd/seats", "/run/systemd/sessions"}) ASSERT_EQ(mkdir(s, 0755), 0);
  std::ofstream("/run/systemd/seats/seat0") << "ACTIVE=c7\nACTIVE_UID=65534\n";
  std::ofstream("/run/systemd/sessions/c7") << "UID=65534\nUSER=nobody\nACTIVE=1\nCLASS=user\nTYPE=x11\nSEAT=seat0\n"
                                               "DISPLAY=:0\n";

  struct Pripad {
    bool logind;
    const char* displej;  // the user's transmitter sends this display
    char sluzba;          // root's attempt: 'a' taken, 'j' another support runs
  };
  for (const Pripad& p :
       {Pripad{true, ":0", 'j'}, Pripad{true, ":5", 'a'}, Pripad{false, "unix:0.0", 'j'}, Pripad{false, ":5", 'a'}}) {
    SCOPED_TRACE(std::string(p.logind ? "logind " : "prostředí ") + p.displej);
    // sd-login counts logind as running when this folder exists.
    if (p.logind) {
      std::filesystem::create_directory("/run/systemd/system");
    } else {
      std::filesystem::remove("/run/systemd/system");
    }
    auto bezLogind = [&](const char* v) { return p.logind ? std::nullopt : std::optional<std::string>(v); };
    testy::Promenna relace("VORLANEX_KONZOLE_RELACE", bezLogind("c7")),
        uzivatel("VORLANEX_KONZOLE_UZIVATEL", bezLogind("nobody")),
        displej("VORLANEX_KONZOLE_DISPLEJ", bezLogind(":0"));
    JakoUzivatel zakaznik(Nikdo, [&] {
      setenv("DISPLAY", p.displej, 1);
      auto z = zamkniVysilac();
      if (!z) return 'c';
      static auto drz = *z;
      return 'a';
    });
    ASSERT_EQ(zakaznik.odpoved(), 'a');
    auto sluzba = zamkniVysilac();
    EXPECT_EQ(sluzba ? 'a' : zaklad::je(sluzba.error(), ChybaJinaPodpora) ? 'j' : 'c', p.sluzba);
    if (sluzba) (*sluzba)();
  }
}

}  // namespace
}  // namespace bdeni
