// A session in a tab of the application beside the console receiver role, in one run: the time
// from the technician's start to the first picture, and the CPU while one 1920 × 1080 stream at
// 30 fps plays. The role is a child (`vorlanex prijemac -okno`, CPU from /proc); the tab runs in
// this process as the application runs it (the real main window, `pridejZalozkuRelace` and
// `spustPlochuRelace`; CPU of this process from getrusage, less the thread that moves the strip).
// The transmitter is `vorlanex vysilac -obrazovka` each time. bench/zalozka.sh runs it in a
// network namespace of its own with two Xvfb servers.
//
//   bench_zalozka --vorlanex PATH --vysilac :N --prijemce :N --seznameni DIR [--opakovani N] [--vterin N]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "obraz.hpp"
#include "okno/skorapka/spust.hpp"
#include "pohyb.hpp"
#include "role.hpp"
#include "zaklad/log.hpp"

namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;
using role::blizko;
using role::oknoPrijemce;
using role::pixel;
using role::Role;

constexpr unsigned long Barva = 0xE03020;


// Polls until `f` holds, every 2 ms, up to `max`.
template <class F>
bool dokud(F f, Hodiny::duration max) {
  const auto konec = Hodiny::now() + max;
  while (Hodiny::now() < konec) {
    if (f()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}


double cpuProcesu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Volby {
  std::string vorlanex, dVysilace, dTechnika, seznameni;
  int opakovani = 5, vterin = 20;
};

// The strip moving on the transmitter's screen, with this thread's own CPU kept apart.
struct Pohyb {
  std::atomic<double> cpu{0};
  std::jthread vlakno;
  explicit Pohyb(const std::string& displej)
      : vlakno([this, displej](std::stop_token st) {
          role::pohyb(displej, 1920, 30, st);
          timespec t{};
          clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
          cpu = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        }) {}
  double zastav() {
    vlakno.request_stop();
    vlakno.join();
    return cpu;
  }
};

bool spustVysilac(Role& v, const Volby& o, const std::string& slozka) {
  return v.spust({o.vorlanex, "vysilac", "-seznameni", slozka, "-obrazovka", "-vterin", "0", "-cekat", "60s", "-fps",
                  "30"},
                 o.dVysilace);
}

// One session of the role: seconds to the first picture; with `cpu`, also its CPU share over the stream.
double behRole(const Volby& o, Display* dt, int n, double* cpu) {
  const std::string slozka = fmt::format("{}/role-{}", o.seznameni, n);
  std::filesystem::create_directories(slozka);
  Role prijemce{"příjemce", slozka + ".prijemce.log"}, vysilac{"vysílač", slozka + ".vysilac.log"};
  const auto t0 = Hodiny::now();
  if (!prijemce.spust({o.vorlanex, "prijemac", "-seznameni", slozka, "-okno", "-cekat", "60s"}, o.dTechnika)) return -1;
  dokud([&] { return prijemce.vypsal("Čekám na nabídku"); }, 15s);
  if (!spustVysilac(vysilac, o, slozka)) return -1;
  Window w = 0;
  XWindowAttributes a{};
  const bool ok = dokud([&] { return (w = w ? w : oknoPrijemce(dt)) && XGetWindowAttributes(dt, w, &a); }, 30s) &&
                  dokud([&] { return blizko(pixel(dt, w, a.width / 2, a.height / 2), Barva); }, 30s);
  const double s = std::chrono::duration<double>(Hodiny::now() - t0).count();
  if (ok && cpu) {
    Pohyb p(o.dVysilace);
    std::this_thread::sleep_for(5s);
    const double od = prijemce.cpuTed();
    std::this_thread::sleep_for(std::chrono::seconds(o.vterin));
    *cpu = (prijemce.cpuTed() - od) / o.vterin;
    p.zastav();
  }
  prijemce.zabij();
  vysilac.zabij();
  if (!ok) fmt::print(stderr, "--- role\n{}\n{}", role::precti(prijemce.log), role::precti(vysilac.log));
  return ok ? s : -1;
}

// One session in a tab of this process's main window.
double behZalozky(const Volby& o, aplikace::Aplikace& a, okno::OknoAplikace& hlavni, Display* dt, int n,
                  double* cpu) {
  const std::string slozka = fmt::format("{}/zalozka-{}", o.seznameni, n);
  std::filesystem::create_directories(slozka);
  Role vysilac{"vysílač", slozka + ".vysilac.log"};
  std::atomic<bool> ceka{false};
  zaklad::vystup().nastavCil([&](std::string_view r) {
    if (r.find("Čekám na nabídku") != std::string_view::npos) ceka = true;
  });
  const auto t0 = Hodiny::now();
  auto r = aplikace::pridejZalozkuRelace(a, n + 1, "Stroj", false);
  aplikace::VolbyRelace v;
  v.adresar = slozka;
  std::jthread relace([&] {
    (void)aplikace::spustPlochuRelace(a, r, [] { return zaklad::Vysledek<portal::Relace>(portal::Relace{}); }, v);
    aplikace::zavriZalozkuRelace(a, r);
  });
  dokud([&] { return ceka.load(); }, 15s);
  bool ok = spustVysilac(vysilac, o, slozka);
  const auto m = hlavni.mistoProRelaci();
  const Window w = hlavni.popisovac();
  ok = ok && dokud([&] { return blizko(pixel(dt, w, m.x + m.sirka / 2, m.y + m.vyska / 2), Barva); }, 30s);
  const double s = std::chrono::duration<double>(Hodiny::now() - t0).count();
  if (ok && cpu) {
    Pohyb p(o.dVysilace);
    std::this_thread::sleep_for(5s);
    const double od = cpuProcesu();
    std::this_thread::sleep_for(std::chrono::seconds(o.vterin));
    const double za = cpuProcesu();
    *cpu = (za - od - p.zastav()) / o.vterin;  // the strip's thread ran only inside the window
  }
  aplikace::zavriRelaci(a, r);
  relace.join();
  zaklad::vystup().nastavCil({});
  vysilac.zabij();
  if (!ok) fmt::print(stderr, "--- záložka\n{}", role::precti(vysilac.log));
  return ok ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  Volby o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--vorlanex") o.vorlanex = v;
    else if (k == "--vysilac") o.dVysilace = v;
    else if (k == "--prijemce") o.dTechnika = v;  // the technician's display
    else if (k == "--seznameni") o.seznameni = v;
    else if (k == "--opakovani") o.opakovani = std::atoi(v.c_str());
    else if (k == "--vterin") o.vterin = std::atoi(v.c_str());
  }
  // The tab's view opens its own connection to the display the main window is on.
  setenv("DISPLAY", o.dTechnika.c_str(), 1);
  Display* dv = XOpenDisplay(o.dVysilace.c_str());
  Display* dt = XOpenDisplay(o.dTechnika.c_str());
  if (!dv || !dt) {
    fmt::print(stderr, "✗ displeje se neotevřely\n");
    return 1;
  }
  // The transmitter's whole screen in the colour both receivers wait for.
  XSetWindowAttributes wa{};
  wa.override_redirect = True;
  wa.background_pixel = Barva;
  const Window pozadi = XCreateWindow(dv, DefaultRootWindow(dv), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &wa);
  XMapWindow(dv, pozadi);
  XSync(dv, False);

  auto hlavni = std::make_shared<okno::OknoAplikace>("");
  okno::NastavNativniOkno(hlavni);
  std::thread smycka([&] { hlavni->spust({.displej = o.dTechnika}); });
  dokud([&] { return hlavni->existuje(); }, 10s);
  hlavni->posli(okno::zpravy::UkazSeznam{"Stroje"});
  auto a = std::make_shared<aplikace::Aplikace>();
  aplikace::napojHackyRelaci(a);

  std::vector<double> role, zalozka;
  double cpuRole = 0, cpuZalozky = 0;
  for (int n = 0; n < o.opakovani; ++n) {
    const bool posledni = n + 1 == o.opakovani;
    role.push_back(behRole(o, dt, n, posledni ? &cpuRole : nullptr));
    zalozka.push_back(behZalozky(o, *a, *hlavni, dt, n, posledni ? &cpuZalozky : nullptr));
  }
  std::erase(role, -1.0);
  std::erase(zalozka, -1.0);
  fmt::print("start → první obraz, medián z {}/{} (role) a {}/{} (záložka): role {:.0f} ms, záložka {:.0f} ms\n",
             role.size(), o.opakovani, zalozka.size(), o.opakovani, 1000 * median(role), 1000 * median(zalozka));
  fmt::print("CPU při 1920×1080 30 fps za {} s: role {:.0f} % jádra, záložka {:.0f} % jádra\n", o.vterin,
             100 * cpuRole, 100 * cpuZalozky);
  std::fflush(stdout);
  // The window's loop has no stop of its own short of the user closing it: end here.
  std::_Exit(role.empty() || zalozka.empty() ? 1 : 0);
}
