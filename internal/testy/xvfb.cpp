#include "testy/xvfb.hpp"

#include "testy/cekani.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11/atomy.hpp"
#include "x11/spojeni.hpp"

extern char** environ;

namespace testy {

namespace {

std::vector<char*> ukazatele(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

// Tests run in network namespaces of their own but share /tmp, where the servers' path sockets
// are. A server that picks its number itself (-displayfd) checks only its abstract socket, which
// each namespace has apart, and takes no lock file: one in another namespace took the same number
// and unlinked the path socket a program outside the namespace was reaching the first one by. So
// the number is ours to pick, from 100 up (clear of servers started with -displayfd), and the
// server's lock file in the shared /tmp says whether someone has it; a taken one makes the server
// exit at once, and the next number is tried.
Xvfb::Xvfb(std::string rozmer, std::vector<std::string> navic) {
  static std::atomic<unsigned> dalsi{static_cast<unsigned>(std::random_device{}())};
  const auto konec = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int pokus = 0; pokus < 64 && std::chrono::steady_clock::now() < konec; ++pokus) {
    const unsigned cislo = 100 + dalsi.fetch_add(1) % 20000;
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&akce, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&akce, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {"Xvfb",    ":" + std::to_string(cislo), "-screen", "0", rozmer, "-nolisten", "tcp",
                                     "-noreset"};
    argv.insert(argv.end(), navic.begin(), navic.end());
    auto p = ukazatele(argv);
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, "Xvfb", &akce, nullptr, p.data(), environ);
    posix_spawn_file_actions_destroy(&akce);
    if (r != 0) return;
    // Ours once its pid is in the lock file (another holder's socket answers too) and it listens.
    const std::string cesta = "/tmp/.X11-unix/X" + std::to_string(cislo);
    const std::string zamek = "/tmp/.X" + std::to_string(cislo) + "-lock";
    auto drzi = [&] {
      std::FILE* f = std::fopen(zamek.c_str(), "r");
      long kdo = -1;
      if (f) {
        if (std::fscanf(f, "%ld", &kdo) != 1) kdo = -1;
        std::fclose(f);
      }
      return kdo == pid;
    };
    bool posloucha = false, skoncil = false;
    while (!posloucha && !skoncil && std::chrono::steady_clock::now() < konec) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        skoncil = true;
        break;
      }
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", cesta.c_str());
      posloucha = s >= 0 && drzi() && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (s >= 0) close(s);
      if (!posloucha) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (posloucha) {
      pid_ = pid;
      jmeno_ = ":" + std::to_string(cislo);
      return;
    }
    if (!skoncil) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
}

Xvfb::~Xvfb() { zastav(); }

// A server that does not go within ten seconds is killed: a stuck one must not hold the test.
void Xvfb::zastav() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto konec = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= konec) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

const std::string& displejProgramu() {
  static Xvfb x("1280x800x24");
  static const bool nastaveno = [] {
    if (!x.jmeno().empty()) setenv("DISPLAY", x.jmeno().c_str(), 1);
    return true;
  }();
  (void)nastaveno;
  return x.jmeno();
}

std::string vlastnostOkna(unsigned long okno, const char* vlastnost) {
  std::string vystup;
  spustNaDispleji(displejProgramu(), {"xprop", "-id", std::to_string(okno), vlastnost}, &vystup);
  return vystup;
}

int spustNaDispleji(const std::string& displej, const std::vector<std::string>& argv, std::string* vystup,
                    const std::string* vstup) {
  int ven[2] = {-1, -1}, dovnitr[2] = {-1, -1};
  if (vystup && pipe2(ven, O_CLOEXEC) != 0) return -1;
  if (vstup && pipe2(dovnitr, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> prostredi;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) prostredi.emplace_back(*e);
  }
  prostredi.push_back("DISPLAY=" + displej);
  std::vector<std::string> a = argv;
  auto pa = ukazatele(a);
  auto pe = ukazatele(prostredi);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  if (vstup) posix_spawn_file_actions_adddup2(&akce, dovnitr[0], 0);
  else posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  if (vystup) posix_spawn_file_actions_adddup2(&akce, ven[1], 1);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, a[0].c_str(), &akce, nullptr, pa.data(), pe.data());
  posix_spawn_file_actions_destroy(&akce);
  if (vystup) close(ven[1]);
  if (vstup) {
    close(dovnitr[0]);
    if (r == 0) {
      std::size_t hotovo = 0;
      while (hotovo < vstup->size()) {
        const ssize_t n = write(dovnitr[1], vstup->data() + hotovo, vstup->size() - hotovo);
        if (n <= 0) break;
        hotovo += static_cast<std::size_t>(n);
      }
    }
    close(dovnitr[1]);
  }
  if (vystup) {
    char buf[65536];
    ssize_t n;
    while (r == 0 && (n = read(ven[0], buf, sizeof buf)) > 0) vystup->append(buf, static_cast<std::size_t>(n));
    close(ven[0]);
  }
  if (r != 0) return -1;
  int stav = 0;
  if (waitpid(pid, &stav, 0) != pid) return -1;
  return WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
}

bool ukazujeBarvu(const std::string& displej, unsigned long okno, const std::vector<Obdelnik>& kde, Barva barva,
                  std::chrono::milliseconds max, int odchylka) {
  // Through a recorded connection: a window that goes away between the check and the read gives
  // an error to take, not the default handler's exit.
  auto spojeni = x11::Spojeni::otevri(displej);
  if (!spojeni) return false;
  Display* d = spojeni->d();
  if (!okno) okno = DefaultRootWindow(d);
  auto sedi = [&](const Obdelnik& o) {
    // Reading an unmapped (or not yet viewable) window's image is BadMatch.
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, okno, &a) || a.map_state != IsViewable) {
      spojeni->vezmiChybu();
      return false;
    }
    XImage* s = XGetImage(d, okno, o.x, o.y, static_cast<unsigned>(o.sirka), static_cast<unsigned>(o.vyska), AllPlanes,
                          ZPixmap);
    if (!s) {
      spojeni->vezmiChybu();
      return false;
    }
    bool ano = true;
    for (int y = 0; y < o.vyska && ano; ++y) {
      for (int x = 0; x < o.sirka && ano; ++x) {
        const unsigned long px = XGetPixel(s, x, y);
        ano = std::abs(int((px >> 16) & 0xFF) - barva.r) < odchylka &&
              std::abs(int((px >> 8) & 0xFF) - barva.g) < odchylka && std::abs(int(px & 0xFF) - barva.b) < odchylka;
      }
    }
    XDestroyImage(s);
    return ano;
  };
  bool ano = false;
  for (const auto konec = std::chrono::steady_clock::now() + max;;) {
    ano = true;
    for (const Obdelnik& o : kde) ano = ano && sedi(o);
    if (ano || std::chrono::steady_clock::now() > konec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ano;
}

std::string oknoPrijemce(const std::string& displej) {
  std::string id;
  const bool nalezeno = pockej(
      [&] {
        id.clear();
        return spustNaDispleji(displej, {"xdotool", "search", "--name", "^Vzdálená plocha"}, &id) == 0;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(200));
  return nalezeno ? id.substr(0, id.find('\n')) : std::string();
}

bool zavriOkno(const std::string& displej, unsigned long okno) {
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) return false;
  x11::pozadejZavreni(d, okno);
  XCloseDisplay(d);  // flushes the request
  return true;
}

}  // namespace testy
