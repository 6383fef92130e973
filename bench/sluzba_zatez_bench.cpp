// The machine's service under load: N technicians (8 by default) in sessions with one machine at
// once, for minutes, through the real service (`vorlanex sluzba`, a child in console mode with a
// /run of its own), the transmitters it starts (`vorlanex vysilac`, one per session) and real
// receivers (`vorlanex prijemac -okno`, each on an X server of its own). The portal and the
// signalling service are `testy`'s stand-in on loopback. While the sessions run:
//  - the middle of the customer's screen changes colour four times a second (beside a strip moving
//    at --fps): each technician's window is sampled ten times a second, and its longest stretch
//    without a new colour is its picture's longest stall;
//  - every 30 s each technician in turn moves its pointer in its window, and the customer's pointer
//    must arrive where that point stands for;
//  - halfway, one technician closes its window: its transmitter ends and the portal hears that end,
//    the others hear one colleague fewer and go on;
//  - another local user (uid 1000, an administrator, so the service serves it) opens connections to
//    the service's socket in a loop and holds them without a request: the service may hold at most
//    4 of them at once (the rest are turned away), and meanwhile root's and a third user's (uid
//    1001) requests are served.
// Memory and CPU of each transmitter, the service and each receiver are printed at the start and the
// end. Any failed check gives exit code 1. bench/sluzba_zatez.sh runs it in a network namespace of
// its own.
//
//   bench_sluzba_zatez --vorlanex PATH --vysilac :N --prijemce :N --seznameni DIR
//                      [--techniku N] [--vterin N] [--fps N]
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "obraz.hpp"
#include "pohyb.hpp"
#include "role.hpp"
#include "roura/roura.hpp"
#include "sluzba.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;
using role::Role;

// The colours the middle of the customer's screen takes in turn: far enough apart that coding
// never turns one into another.
constexpr std::array<unsigned long, 6> Paleta = {0xE03020, 0x2050E0, 0x30C040, 0xE0D020, 0xC030C0, 0x20C0C0};
constexpr int SirkaZakaznika = 1920, VyskaZakaznika = 1080;
// How often every session's pointer is tried.
constexpr auto KoloVstupu = 30s;
// A picture that shows no new colour for longer has stalled.
constexpr auto NejdelsiMezera = 5s;
constexpr std::size_t StropNaUzivatele = 4;  // the service's cap of one user's open connections

template <class F>
bool dokud(F f, Hodiny::duration max, Hodiny::duration krok = 20ms) {
  const auto konec = Hodiny::now() + max;
  while (Hodiny::now() < konec) {
    if (f()) return true;
    std::this_thread::sleep_for(krok);
  }
  return f();
}

double sekund(Hodiny::duration d) { return std::chrono::duration<double>(d).count(); }

struct Volby {
  std::string vorlanex, dZakaznika, dTechnika, seznameni;
  int techniku = 8, vterin = 180, fps = 30;
};

// ---- processes seen from /proc ----

// CPU seconds so far and resident MB now of a process; zeros once it is gone.
struct Spotreba {
  double cpu = 0, rssMb = 0;
};
Spotreba spotreba(pid_t pid) {
  Spotreba s;
  s.cpu = role::cpuProcesu(pid);
  std::ifstream f(fmt::format("/proc/{}/status", pid));
  for (std::string r; std::getline(f, r);)
    if (r.starts_with("VmRSS:")) s.rssMb = std::atof(r.c_str() + 6) / 1024.0;
  return s;
}

// The value after `-relace` on a process's command line, or empty.
std::string relaceProcesu(pid_t pid) {
  const std::string cmd = role::precti(fmt::format("/proc/{}/cmdline", pid));
  std::vector<std::string> a;
  for (std::size_t od = 0; od < cmd.size();) {
    const std::size_t z = std::min(cmd.find('\0', od), cmd.size());
    a.emplace_back(cmd.substr(od, z - od));
    od = z + 1;
  }
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] == "-relace") return a[i + 1];
  return {};
}

// ---- the other users at the service's socket (each this program again, as that user) ----

// Becomes `uid` with the administrators' group, so the service serves it.
bool staniSe(uid_t uid) {
  group* g = ::getgrnam(std::string(roura::SkupinaSpravcu).c_str());
  if (!g) return false;
  const gid_t spravci = g->gr_gid;
  return ::setgroups(1, &spravci) == 0 && ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(uid, uid, uid) == 0;
}

int pripojNeblokujici(const std::string& jmeno) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, jmeno.c_str(), sizeof a.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whatever the service said on `fd` (empty: nothing yet, "<konec>": it closed without a word).
std::string odpoved(int fd) {
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  if (n == 0) return "<konec>";
  return errno == EAGAIN ? "" : "<chyba>";
}

// A user opening connections in a loop for `vterin` s, each held without a request until the service
// answers it. Prints one line: "roura: otevřeno N odmítnuto N po-lhůtě N jinak N nejvýš-drženo N".
int drzitelSpojeni(uid_t uid, const std::string& jmeno, int vterin) {
  if (!staniSe(uid)) {
    std::puts("roura: nejde se stát uživatelem");
    return 1;
  }
  const std::string plno = fmt::format(R"({{"ok":false,"chyba":"{}"}})", roura::ChybaPlno) + "\n";
  const std::string pozde = fmt::format(R"({{"ok":false,"chyba":"{}"}})", roura::ChybaPozde) + "\n";
  long otevreno = 0, odmitnuto = 0, poLhute = 0, jinak = 0, nepripojeno = 0;
  std::size_t nejvic = 0;
  std::vector<int> drzene;
  auto zapocti = [&](const std::string& o) {
    if (o == plno) ++odmitnuto;
    else if (o == pozde) ++poLhute;
    else ++jinak;
  };
  // Connections the service has let go, answered or not, are no longer held.
  auto projdi = [&] {
    std::erase_if(drzene, [&](int fd) {
      const std::string o = odpoved(fd);
      if (o.empty()) return false;
      zapocti(o);
      ::close(fd);
      return true;
    });
  };
  const auto konec = Hodiny::now() + std::chrono::seconds(vterin);
  while (Hodiny::now() < konec) {
    const int fd = pripojNeblokujici(jmeno);
    if (fd < 0) {
      ++nepripojeno;
      std::this_thread::sleep_for(20ms);
      continue;
    }
    ++otevreno;
    // A refusal comes at once; a connection the service took stays silent.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) == 1) {
      zapocti(odpoved(fd));
      ::close(fd);
    } else {
      // Every place freed before this one was taken is seen by now: its answer was sent first.
      projdi();
      drzene.push_back(fd);
      nejvic = std::max(nejvic, drzene.size());
    }
    projdi();
    std::this_thread::sleep_for(10ms);
  }
  for (int fd : drzene) ::close(fd);
  std::printf("roura: otevřeno %ld odmítnuto %ld po-lhůtě %ld jinak %ld nepřipojeno %ld nejvýš-drženo %zu\n", otevreno,
              odmitnuto, poLhute, jinak, nepripojeno, nejvic);
  return 0;
}

// A user asking the service for its state every 2 s for `vterin` s. Prints
// "volání: N z N" and the first failure.
int volajici(uid_t uid, const std::string& jmeno, int vterin) {
  if (!staniSe(uid)) {
    std::puts("volání: nejde se stát uživatelem");
    return 1;
  }
  int ok = 0, celkem = 0;
  std::string chyba;
  for (const auto konec = Hodiny::now() + std::chrono::seconds(vterin); Hodiny::now() < konec;
       std::this_thread::sleep_for(2s)) {
    ++celkem;
    if (auto r = roura::ZavolejNa(jmeno, false, "stav", std::nullopt); r) ++ok;
    else if (chyba.empty()) chyba = r.error().text();
  }
  std::printf("volání: %d z %d%s%s\n", ok, celkem, chyba.empty() ? "" : " · ", chyba.c_str());
  return 0;
}

// This program again in one of the modes above, its output in `log`.
Role jinyUzivatel(const std::string& rezim, uid_t uid, int vterin, const std::string& log) {
  Role r{rezim, log};
  const std::string ja = std::filesystem::read_symlink("/proc/self/exe");
  r.spust(
      {ja, rezim, std::to_string(uid), "--roura", std::string(roura::JmenoRoury), "--vterin", std::to_string(vterin)},
      "");
  return r;
}

// ---- the customer's screen ----

// The middle band of the customer's screen in the colours of the palette in turn, every 250 ms.
struct Znacka {
  std::jthread vlakno;
  explicit Znacka(const std::string& displej)
      : vlakno([displej](std::stop_token st) {
          Display* d = XOpenDisplay(displej.c_str());
          if (!d) return;
          XSetWindowAttributes a{};
          a.override_redirect = True;
          const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 420, SirkaZakaznika, 240, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &a);
          XMapRaised(d, w);
          for (std::size_t n = 0; !st.stop_requested(); ++n) {
            XSetWindowBackground(d, w, Paleta[n % Paleta.size()]);
            XClearWindow(d, w);
            XSync(d, False);
            std::this_thread::sleep_for(250ms);
          }
          XCloseDisplay(d);
        }) {}
};

// ---- one technician ----

struct Technik {
  int cislo = 0;
  std::string relace, displej;
  std::unique_ptr<testy::Xvfb> server;  // none for the display the script made
  Role prijemce;
  Window okno = 0;
  int sirka = 0, vyska = 0;
  pid_t vysilac = -1;
  bool ukoncen = false;  // its technician closed the window
  Hodiny::time_point konec{};

  // The picture as sampled: the last palette colour seen, when, and the longest stretch without one.
  std::mutex m;
  int posledniBarva = -1;
  Hodiny::time_point posledniZmena{};
  Hodiny::duration mezera{};
  Hodiny::time_point konecMezery{};  // when the longest stall ended
  long zmen = 0;
  Hodiny::time_point odMereni{};
  // The stretch since the last new colour ends at `ted` (under `m`).
  void konecUseku(Hodiny::time_point ted) {
    if (ted - posledniZmena <= mezera) return;
    mezera = ted - posledniZmena;
    konecMezery = ted;
  }

  // Input: tries and the times until the customer's pointer arrived.
  int pokusu = 0, doslo = 0;
  std::vector<double> odezvy;

  // Its transmitter's and receiver's use at the start, at every round of inputs and at its end.
  struct Vzorek {
    Hodiny::time_point kdy;
    Spotreba vysilac, prijemce;
  };
  std::vector<Vzorek> vzorky;
  void zmer() { vzorky.push_back({Hodiny::now(), spotreba(vysilac), spotreba(prijemce.pid)}); }
};

// Share of one core, %, between two samples.
double cpu(Hodiny::time_point od, const Spotreba& a, Hodiny::time_point po, const Spotreba& b) {
  const double s = sekund(po - od);
  return s > 0 ? 100 * (b.cpu - a.cpu) / s : 0;
}

int barvaPalety(unsigned long p) {
  for (std::size_t i = 0; i < Paleta.size(); ++i)
    if (role::blizko(p, Paleta[i])) return static_cast<int>(i);
  return -1;
}

// The sampler: every 100 ms the middle of every running session's window.
void vzorkuj(std::vector<std::unique_ptr<Technik>>& technici, std::stop_token st) {
  std::vector<Display*> d;
  for (auto& t : technici) d.push_back(XOpenDisplay(t->displej.c_str()));
  while (!st.stop_requested()) {
    const auto ted = Hodiny::now();
    for (std::size_t i = 0; i < technici.size(); ++i) {
      Technik& t = *technici[i];
      if (!d[i] || !t.okno) continue;
      {
        std::lock_guard l(t.m);
        if (t.ukoncen) continue;
      }
      const int b = barvaPalety(role::pixel(d[i], t.okno, t.sirka / 2, t.vyska / 2));
      std::lock_guard l(t.m);
      if (t.odMereni == Hodiny::time_point{}) continue;
      if (b >= 0 && b != t.posledniBarva) {
        t.konecUseku(ted);
        t.posledniBarva = b;
        t.posledniZmena = ted;
        ++t.zmen;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  for (Display* x : d)
    if (x) XCloseDisplay(x);
}

// One pointer move of technician `t` (round `kolo`): whether the customer's pointer came there. The
// picture fills the window's width (the window is wider than the screen in proportion; the encoder
// may trim a few rows, so only the middle row maps for sure): a point of the middle row at a share
// of the width stands for the same share of the customer's.
bool zkusVstup(Technik& t, Display* zakaznik, int kolo) {
  const double podil = 0.05 + std::fmod(0.11 * t.cislo + 0.017 * (kolo % 6), 0.9);
  const int tx = static_cast<int>(podil * t.sirka), ty = t.vyska / 2;
  const int cx = tx * SirkaZakaznika / t.sirka, cy = VyskaZakaznika / 2;
  ++t.pokusu;
  const auto t0 = Hodiny::now();
  testy::spustNaDispleji(t.displej, {"xdotool", "windowfocus", "--sync", std::to_string(t.okno)});
  if (testy::spustNaDispleji(t.displej, {"xdotool", "mousemove", "--window", std::to_string(t.okno), std::to_string(tx),
                                         std::to_string(ty)}) != 0) {
    return false;
  }
  const bool ok = dokud(
      [&] {
        Window k, c;
        int x = -1, y = -1, wx, wy;
        unsigned int m;
        XQueryPointer(zakaznik, DefaultRootWindow(zakaznik), &k, &c, &x, &y, &wx, &wy, &m);
        return std::abs(x - cx) <= 4 && std::abs(y - cy) <= 4;
      },
      20s, 10ms);
  if (ok) {
    ++t.doslo;
    t.odezvy.push_back(1000 * sekund(Hodiny::now() - t0));
  }
  return ok;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The checks: each failure is printed at once and makes the exit code 1.
struct Kontroly {
  int chyb = 0;
  void over(bool ok, const std::string& co) {
    if (ok) return;
    ++chyb;
    fmt::print("✗ {}\n", co);
    std::fflush(stdout);
  }
};

int zatez(const Volby& o) {
  Kontroly k;
  // A /run of its own: the service's socket, the transmitter lock and no system bus of the host.
  if (::mount("none", "/run", "tmpfs", 0, "mode=0755") != 0 || ::mkdir("/run/lock", 01777) != 0) {
    fmt::print(stderr, "✗ /run se nepodařilo oddělit (běží to jako root v oddělených jmenných prostorech?)\n");
    return 1;
  }
  Display* zakaznik = XOpenDisplay(o.dZakaznika.c_str());
  if (!zakaznik) {
    fmt::print(stderr, "✗ displej zákazníka se neotevřel\n");
    return 1;
  }
  XSetWindowBackground(zakaznik, DefaultRootWindow(zakaznik), 0x404040);
  XClearWindow(zakaznik, DefaultRootWindow(zakaznik));
  XSync(zakaznik, False);
  Znacka znacka(o.dZakaznika);
  std::jthread pohyb;
  if (o.fps > 0)
    pohyb = std::jthread([&](std::stop_token st) { role::pohyb(o.dZakaznika, SirkaZakaznika, o.fps, st); });

  testy::SignalizacniSluzba sig(zaklad::skutecneHodiny(), false);
  sig.nastavDrzeni(500ms);
  const std::string data = o.seznameni + "/sluzba";
  if (!role::pripravStroj(sig, data)) return 1;
  role::Sluzba sl;
  if (!sl.spust(o.vorlanex, o.dZakaznika, sig.adresa(), data) ||
      !dokud([&] { return !sig.pozadavky("POST", "/cekam/").empty(); }, 30s)) {
    fmt::print(stderr, "✗ služba nečeká v čekárně\n{}", sl.radky.vse());
    sl.ukonci();
    return 1;
  }
  const Spotreba sluzbaNaZacatku = spotreba(sl.pid);

  // The technicians: all sessions asked for at once.
  std::vector<std::unique_ptr<Technik>> technici;
  for (int i = 0; i < o.techniku; ++i) {
    auto t = std::make_unique<Technik>();
    t->cislo = i;
    t->relace = fmt::format("r{}", i + 1);
    if (i == 0) {
      t->displej = o.dTechnika;
    } else {
      t->server = std::make_unique<testy::Xvfb>("1280x800x24");
      t->displej = t->server->jmeno();
    }
    if (t->displej.empty()) {
      fmt::print(stderr, "✗ X server technika {} nenastartoval\n", i + 1);
      return 1;
    }
    t->prijemce = Role{t->relace, fmt::format("{}/{}.prijemce.log", o.seznameni, t->relace)};
    technici.push_back(std::move(t));
  }
  const auto t0 = Hodiny::now();
  for (auto& t : technici) {
    sig.pridejPokyn("u1", fmt::format(R"({{"relace":"{}","token":"t{}"}})", t->relace, t->cislo + 1));
    t->prijemce.spust({o.vorlanex, "prijemac", "-sluzba", sig.adresa(), "-relace", t->relace, "-klic",
                       fmt::format("t{}", t->cislo + 1), "-okno", "-cekat", "60s"},
                      t->displej);
  }
  std::vector<double> starty;
  for (auto& t : technici) {
    const bool obraz = dokud([&] { return t->prijemce.vypsal("čas k prvnímu obrazu") || !t->prijemce.bezi(); }, 120s) &&
                       t->prijemce.bezi();
    k.over(obraz, fmt::format("{}: obraz nepřišel\n{}", t->relace, role::precti(t->prijemce.log)));
    if (!obraz) continue;
    starty.push_back(sekund(Hodiny::now() - t0));
    Display* d = XOpenDisplay(t->displej.c_str());
    XWindowAttributes a{};
    dokud([&] { return (t->okno = t->okno ? t->okno : role::oknoPrijemce(d)) && XGetWindowAttributes(d, t->okno, &a); },
          30s);
    t->sirka = a.width;
    t->vyska = a.height;
    XCloseDisplay(d);
    k.over(t->okno != 0, fmt::format("{}: okno příjemce chybí", t->relace));
  }
  fmt::print("{} relací: všechny s obrazem za {:.1f} s od startu (první {:.1f} s)\n", technici.size(),
             starty.empty() ? -1.0 : *std::max_element(starty.begin(), starty.end()),
             starty.empty() ? -1.0 : *std::min_element(starty.begin(), starty.end()));
  std::fflush(stdout);
  if (k.chyb > 0) {
    fmt::print("--- služba\n{}", sl.radky.vse());
    sl.ukonci();
    for (auto& t : technici) t->prijemce.zabij();
    return 1;
  }
  const std::string kolegove = fmt::format("stroj hlásí {} dalších techniků v relaci", o.techniku - 1);
  for (auto& t : technici)
    k.over(dokud([&] { return t->prijemce.vypsal(kolegove); }, 30s),
           fmt::format("{}: neslyšel „{}“", t->relace, kolegove));

  // The transmitter of each session: the service's child with that session's name.
  dokud(
      [&] {
        int nalezeno = 0;
        for (pid_t p : sl.deti()) {
          const std::string r = relaceProcesu(p);
          for (auto& t : technici) {
            if (t->relace != r) continue;
            t->vysilac = p;
            ++nalezeno;
          }
        }
        return nalezeno == o.techniku;
      },
      30s);
  for (auto& t : technici) k.over(t->vysilac > 0, fmt::format("{}: vysílač mezi dětmi služby chybí", t->relace));

  // The measured run.
  const auto od = Hodiny::now();
  for (auto& t : technici) {
    std::lock_guard l(t->m);
    t->odMereni = od;
    t->posledniZmena = od;
    t->zmer();
  }
  // The service's use at the same moments.
  std::vector<std::pair<Hodiny::time_point, Spotreba>> sluzbaVzorky{{od, spotreba(sl.pid)}};
  std::jthread vzorkovani([&](std::stop_token st) { vzorkuj(technici, st); });
  Role drzitel = jinyUzivatel("--drzitel", 1000, o.vterin, o.seznameni + "/drzitel.log");
  Role jiny = jinyUzivatel("--volajici", 1001, o.vterin, o.seznameni + "/volajici.log");
  fmt::print("běží {} s: vzorky obrazu, kolo vstupů každých {} s, uid 1000 otevírá spojení k rouře ve smyčce\n",
             o.vterin, KoloVstupu.count());
  std::fflush(stdout);

  const auto konec = od + std::chrono::seconds(o.vterin);
  const auto pulka = od + std::chrono::seconds(o.vterin / 2);
  Technik& odchazi = *technici[technici.size() / 2];
  bool odesel = false;
  int kolo = 0, rootOk = 0, rootCelkem = 0;
  std::string rootChyba;
  // Every running session's pointer in turn.
  auto kolaVstupu = [&](const std::string& nazev) {
    int ok = 0, zkouseno = 0;
    for (auto& t : technici) {
      if (t->ukoncen) continue;
      ++zkouseno;
      const bool v = zkusVstup(*t, zakaznik, kolo);
      ok += v;
      k.over(v, fmt::format("{}: pohyb myši ({}) k zákazníkovi nedošel", t->relace, nazev));
    }
    fmt::print("  {:>4.0f} s: {}: {} z {} došlo\n", sekund(Hodiny::now() - od), nazev, ok, zkouseno);
    std::fflush(stdout);
  };
  auto dalsiKolo = od, dalsiVolani = od;
  while (Hodiny::now() < konec) {
    if (Hodiny::now() >= dalsiVolani) {
      // Root's requests are served whatever the other users hold.
      ++rootCelkem;
      if (auto r = roura::ZavolejNa(roura::JmenoRoury, false, "stav", std::nullopt); r) ++rootOk;
      else if (rootChyba.empty()) rootChyba = r.error().text();
      dalsiVolani += 5s;
    }
    if (Hodiny::now() >= dalsiKolo) {
      if (kolo > 0) {
        for (auto& t : technici)
          if (!t->ukoncen) t->zmer();
        sluzbaVzorky.emplace_back(Hodiny::now(), spotreba(sl.pid));
      }
      kolaVstupu(fmt::format("kolo vstupů {}", kolo + 1));
      ++kolo;
      dalsiKolo += KoloVstupu;
    }
    if (!odesel && Hodiny::now() >= pulka) {
      odesel = true;
      // The technician closes its window: that session ends, the others go on.
      const std::size_t koncu = sig.pozadavky("POST", "/api/stroj/relace/konec").size();
      {
        std::lock_guard l(odchazi.m);
        odchazi.ukoncen = true;
        odchazi.konec = Hodiny::now();
        odchazi.konecUseku(odchazi.konec);
      }
      odchazi.zmer();
      testy::zavriOkno(odchazi.displej, odchazi.okno);
      k.over(odchazi.prijemce.pockej(30s) && odchazi.prijemce.kod == 0,
             fmt::format("{}: příjemce po zavření okna neskončil s kódem 0 (kód {})", odchazi.relace,
                         odchazi.prijemce.kod));
      const bool hlaseno = dokud(
          [&] {
            for (const auto& z : sig.pozadavky("POST", "/api/stroj/relace/konec"))
              if (z.telo.find(fmt::format(R"("relace":"{}")", odchazi.relace)) != std::string::npos) return true;
            return false;
          },
          30s);
      k.over(hlaseno, fmt::format("{}: portál konec relace neslyšel", odchazi.relace));
      k.over(sig.pozadavky("POST", "/api/stroj/relace/konec").size() == koncu + 1, "skončila i jiná relace");
      k.over(dokud(
                 [&] {
                   const auto d = sl.deti();
                   return std::find(d.begin(), d.end(), odchazi.vysilac) == d.end();
                 },
                 30s),
             fmt::format("{}: vysílač neskončil", odchazi.relace));
      const std::string mene = fmt::format("stroj hlásí {} dalších techniků v relaci", o.techniku - 2);
      for (auto& t : technici) {
        if (t->ukoncen) continue;
        k.over(dokud([&] { return t->prijemce.vypsal(mene); }, 30s), fmt::format("{}: neslyšel „{}“", t->relace, mene));
      }
      fmt::print("  {:>4.0f} s: {} zavřel okno, relace skončila, ostatní slyší o kolegu méně\n",
                 sekund(Hodiny::now() - od), odchazi.relace);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(200ms);
  }
  kolaVstupu("poslední kolo vstupů");
  const auto doMereni = Hodiny::now();
  vzorkovani.request_stop();
  vzorkovani.join();
  for (auto& t : technici) {
    if (t->ukoncen) continue;
    t->konec = doMereni;
    t->zmer();
    t->konecUseku(doMereni);
  }
  sluzbaVzorky.emplace_back(doMereni, spotreba(sl.pid));
  k.over(sl.bezi(), "služba za běhu skončila");

  // The other users' results.
  drzitel.pockej(60s);
  jiny.pockej(60s);
  const std::string drz = role::precti(drzitel.log), vol = role::precti(jiny.log);
  long otevreno = 0, odmitnuto = 0, poLhute = 0, jinak = 0, nepripojeno = 0;
  std::size_t nejvic = 0;
  const bool precteno =
      std::sscanf(drz.c_str(),
                  "roura: otevřeno %ld odmítnuto %ld po-lhůtě %ld jinak %ld nepřipojeno %ld nejvýš-drženo %zu",
                  &otevreno, &odmitnuto, &poLhute, &jinak, &nepripojeno, &nejvic) == 6;
  k.over(precteno, "uživatel u roury nic nehlásí: " + drz);
  k.over(nejvic <= StropNaUzivatele,
         fmt::format("uid 1000 držel najednou {} spojení (strop {})", nejvic, StropNaUzivatele));
  k.over(nejvic == StropNaUzivatele, fmt::format("uid 1000 nedosáhl stropu: nejvýš {} spojení", nejvic));
  k.over(odmitnuto > 0, "žádné spojení uid 1000 nebylo odmítnuto");
  k.over(jinak == 0, fmt::format("{} spojení uid 1000 dostalo jinou odpověď", jinak));
  int volOk = 0, volCelkem = 0;
  std::sscanf(vol.c_str(), "volání: %d z %d", &volOk, &volCelkem);
  k.over(volCelkem > 0 && volOk == volCelkem, "uid 1001 nebyl vždy obsloužen: " + vol);
  k.over(rootOk == rootCelkem, fmt::format("root nebyl vždy obsloužen: {} z {} · {}", rootOk, rootCelkem, rootChyba));

  // Every session kept its picture.
  for (auto& t : technici) {
    const bool stal = t->zmen == 0 || t->mezera > NejdelsiMezera;
    k.over(!stal, fmt::format("{}: obraz stál {:.1f} s, do {:.0f}. s běhu ({} změn)", t->relace, sekund(t->mezera),
                              sekund(t->konecMezery - od), t->zmen));
    if (stal) fmt::print(stderr, "--- příjemce {}\n{}", t->relace, role::precti(t->prijemce.log));
    if (!t->ukoncen) {
      k.over(t->prijemce.bezi(), fmt::format("{}: příjemce skončil (kód {})", t->relace, t->prijemce.kod));
      const auto d = sl.deti();
      k.over(std::find(d.begin(), d.end(), t->vysilac) != d.end(), fmt::format("{}: vysílač skončil", t->relace));
    }
  }
  k.over(sig.pozadavky("POST", "/api/stroj/relace/konec").size() == 1, "portál slyšel jiný počet konců než jeden");

  // The figures.
  const double trvani = sekund(doMereni - od);
  fmt::print("\n{} techniků, {} s (jeden odešel v {:.0f} s), pruh {} fps, obrazovka zákazníka {}×{}\n", o.techniku,
             static_cast<int>(trvani), sekund(odchazi.konec - od), o.fps, SirkaZakaznika, VyskaZakaznika);
  fmt::print(
      "Paměť (RSS, MB) na začátku → na konci; CPU (% jednoho jádra) v prvním → posledním úseku mezi\n"
      "koly vstupů (po {} s) a za celý běh; obraz: nové barvy za sekundu (4 = každá) a nejdelší stání;\n"
      "vstup: medián od pohybu u technika po příchod ukazatele u zákazníka.\n",
      KoloVstupu.count());
  fmt::print("{:<6} {:>13} {:>19} {:>13} {:>19} {:>8} {:>8} {:>8}\n", "relace", "vysílač MB", "vysílač CPU %",
             "příjemce MB", "příjemce CPU %", "změn/s", "stání s", "vstup ms");
  double cpuVysilacu = 0, rssVysilacu = 0;
  for (auto& t : technici) {
    const auto& v = t->vzorky;
    if (v.size() < 2) continue;
    const auto& a = v.front();
    const auto& b = v[1];
    const auto& y = v[v.size() - 2];
    const auto& z = v.back();
    const double cv = cpu(a.kdy, a.vysilac, z.kdy, z.vysilac);
    cpuVysilacu += cv;
    if (!t->ukoncen) rssVysilacu += z.vysilac.rssMb;
    fmt::print(
        "{:<6} {:>5.0f} → {:>5.0f} {:>5.1f} → {:>4.1f} ({:>4.1f}) {:>5.0f} → {:>5.0f} {:>5.1f} → {:>4.1f} ({:>4.1f}) "
        "{:>8.1f} {:>8.1f} {:>8.0f}{}\n",
        t->relace, a.vysilac.rssMb, z.vysilac.rssMb, cpu(a.kdy, a.vysilac, b.kdy, b.vysilac),
        cpu(y.kdy, y.vysilac, z.kdy, z.vysilac), cv, a.prijemce.rssMb, z.prijemce.rssMb,
        cpu(a.kdy, a.prijemce, b.kdy, b.prijemce), cpu(y.kdy, y.prijemce, z.kdy, z.prijemce),
        cpu(a.kdy, a.prijemce, z.kdy, z.prijemce), static_cast<double>(t->zmen) / sekund(t->konec - od),
        sekund(t->mezera), median(t->odezvy), t->ukoncen ? "  (odešel)" : "");
  }
  {
    const auto& a = sluzbaVzorky.front();
    const auto& b = sluzbaVzorky[1];
    const auto& y = sluzbaVzorky[sluzbaVzorky.size() - 2];
    const auto& z = sluzbaVzorky.back();
    fmt::print("služba: {:.0f} MB před relacemi, {:.0f} → {:.0f} MB za běhu, CPU {:.1f} → {:.1f} ({:.1f}) % jádra\n",
               sluzbaNaZacatku.rssMb, a.second.rssMb, z.second.rssMb, cpu(a.first, a.second, b.first, b.second),
               cpu(y.first, y.second, z.first, z.second), cpu(a.first, a.second, z.first, z.second));
  }
  fmt::print("vysílače dohromady: CPU {:.0f} % jádra, {:.0f} MB na konci ({} běžících)\n", cpuVysilacu, rssVysilacu,
             o.techniku - 1);
  fmt::print(
      "uid 1000 u roury: {} spojení otevřeno, {} odmítnuto hned, {} ukončeno po lhůtě, nejvýš {} drženo najednou\n",
      otevreno, odmitnuto, poLhute, nejvic);
  fmt::print("uid 1001: {}root: {} z {} volání obslouženo\n", vol, rootOk, rootCelkem);
  fmt::print("{}\n", k.chyb == 0 ? "✓ vše drželo" : fmt::format("✗ {} kontrol selhalo", k.chyb));
  std::fflush(stdout);
  if (k.chyb > 0 || std::getenv("VORLANEX_BENCH_RADKY")) fmt::print(stderr, "--- služba\n{}", sl.radky.vse());

  znacka.vlakno.request_stop();
  if (pohyb.joinable()) pohyb.request_stop();
  sl.ukonci();
  for (auto& t : technici) t->prijemce.zabij();
  return k.chyb == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The other users' modes: this program again, as that user.
  if (argc >= 2 && (std::string_view(argv[1]) == "--drzitel" || std::string_view(argv[1]) == "--volajici")) {
    if (argc < 7) return 2;
    const auto uid = static_cast<uid_t>(std::atoi(argv[2]));
    const std::string jmeno = argv[4];
    const int vterin = std::atoi(argv[6]);
    return std::string_view(argv[1]) == "--drzitel" ? drzitelSpojeni(uid, jmeno, vterin) : volajici(uid, jmeno, vterin);
  }
  Volby o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--vorlanex") o.vorlanex = v;
    else if (k == "--vysilac") o.dZakaznika = v;  // the customer's display
    else if (k == "--prijemce") o.dTechnika = v;  // the first technician's display
    else if (k == "--seznameni") o.seznameni = v;
    else if (k == "--techniku") o.techniku = std::atoi(v.c_str());
    else if (k == "--vterin") o.vterin = std::atoi(v.c_str());
    else if (k == "--fps") o.fps = std::atoi(v.c_str());
  }
  if (o.techniku < 2 || o.vterin < 10) {
    fmt::print(stderr, "✗ --techniku aspoň 2, --vterin aspoň 10\n");
    return 2;
  }
  std::fflush(stdout);
  std::_Exit(zatez(o));
}
