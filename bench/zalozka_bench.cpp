// A session in a tab of the application beside the console receiver role, in one run: the time
// from the technician's start to the first picture, and the CPU while one 1920 × 1080 stream at
// 30 fps plays. The role is a child (`vorlanex prijemac -okno`, CPU from /proc); the tab runs in
// this process as the application runs it (the real main window, `pridejZalozkuRelace` and
// `spustPlochuRelace`; CPU of this process from getrusage, less the thread that moves the strip).
// The transmitter is `vorlanex vysilac -obrazovka` each time. bench/zalozka.sh runs it in a
// network namespace of its own with two Xvfb servers.
//
// With --sluzba the tab's sessions start as the product starts them on a machine: the machine's
// service (`vorlanex sluzba`, a child in console mode with a private /run) waits in the waiting room
// of a signalling and portal stand-in on loopback; the tab's portal call puts the session there,
// the service checks the rights and starts the transmitter, and the two meet through the signalling
// service. Each session's time from the tab's start to the picture is split into phases: the
// service's and the tab's lines stamped as they come, the transmitter's birth seen in /proc, the
// first DTLS packets seen on the wire (odposlech.hpp), the picture seen on the screen.
//
//   bench_zalozka --vorlanex PATH --vysilac :N --prijemce :N --seznameni DIR [--opakovani N] [--vterin N]
//   bench_zalozka --sluzba 1 ... [--opakovani N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "obraz.hpp"
#include "odposlech.hpp"
#include "okno/skorapka/spust.hpp"
#include "portal/stav.hpp"
#include "testy/https.hpp"
#include "testy/signalizace.hpp"
#include "pohyb.hpp"
#include "role.hpp"
#include "sluzba.hpp"
#include "zaklad/log.hpp"

namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;
using role::blizko;
using role::oknoPrijemce;
using role::pixel;
using role::Radky;
using role::Role;
using role::Sluzba;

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
  bool sluzba = false;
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
  return v.spust(
      {o.vorlanex, "vysilac", "-seznameni", slozka, "-obrazovka", "-vterin", "0", "-cekat", "60s", "-fps", "30"},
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
double behZalozky(const Volby& o, aplikace::Aplikace& a, okno::OknoAplikace& hlavni, Display* dt, int n, double* cpu) {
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
    (void)aplikace::spustPlochuRelace(
        a, r, [] { return zaklad::Vysledek<portal::Relace>(portal::Relace{}); }, v);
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

// ---- the service's start path ----

// A duration written after `faze` in a line of the product's own count; zero when absent.
Hodiny::duration zeShrnuti(const std::string& shrnuti, std::string_view faze) {
  const auto i = shrnuti.find(faze);
  if (i == std::string::npos) return {};
  std::size_t z = i + faze.size();
  while (z < shrnuti.size() && shrnuti[z] == ' ') ++z;
  const std::size_t k = shrnuti.find_first_of(" \n", z);
  auto d = zaklad::ctiTrvani(shrnuti.substr(z, k - z));
  return d ? std::chrono::duration_cast<Hodiny::duration>(*d) : Hodiny::duration{};
}

// One phase: its name and where it ends (the epoch when it was not seen).
struct Faze {
  const char* nazev;
  Hodiny::time_point konec;
};

// The phases of one start, each from the end of the last one seen before it.
std::vector<std::pair<std::string, double>> rozdel(Hodiny::time_point t0, const std::vector<Faze>& faze) {
  std::vector<std::pair<std::string, double>> v;
  Hodiny::time_point predtim = t0;
  for (const Faze& f : faze) {
    if (f.konec == Hodiny::time_point{}) {
      v.emplace_back(f.nazev, -1);
      continue;
    }
    v.emplace_back(f.nazev, std::chrono::duration<double, std::milli>(f.konec - predtim).count());
    predtim = f.konec;
  }
  return v;
}

// One session in a tab with the transmitter the service starts: its phases in ms (empty: failed).
std::vector<std::pair<std::string, double>> behPresSluzbu(aplikace::Aplikace& a, okno::OknoAplikace& hlavni,
                                                          Display* dt, int n, testy::SignalizacniSluzba& sig,
                                                          Sluzba& sl, odposlech::Odposlech& sit) {
  Radky tab;
  zaklad::vystup().nastavCil([&](std::string_view r) { tab.pridej(r); });
  zaklad::chyby().nastavCil([&](std::string_view r) { tab.pridej(r); });
  sl.radky.vynuluj();
  sit.vynuluj();
  const std::string relace = fmt::format("zalozka{}", n), klic = fmt::format("klic{}x{}", n, ::getpid());
  const std::size_t koncuPred = sig.pozadavky("POST", "/api/stroj/relace/konec").size();

  std::atomic<std::int64_t> narozeni{0};
  std::jthread hlidka([&](std::stop_token st) {
    while (!st.stop_requested() && narozeni == 0) {
      if (!sl.deti().empty()) narozeni = Hodiny::now().time_since_epoch().count();
      std::this_thread::sleep_for(1ms);
    }
  });

  const auto t0 = Hodiny::now();
  auto r = aplikace::pridejZalozkuRelace(a, n + 1, "Stroj", false);
  std::jthread beh([&] {
    auto dotaz = [&] {
      // The portal opens the session and tells the machine's waiting room.
      sig.pridejPokyn("u1", fmt::format(R"({{"relace":"{}","token":"{}"}})", relace, klic));
      portal::Relace p;
      p.Id = n + 1;
      p.NazevRelace = relace;
      p.Sluzba = sig.adresa();
      p.Klic = klic;
      return zaklad::Vysledek<portal::Relace>(p);
    };
    (void)aplikace::spustPlochuRelace(a, r, dotaz);
    aplikace::zavriZalozkuRelace(a, r);
  });
  const auto m = hlavni.mistoProRelaci();
  const Window w = hlavni.popisovac();
  const bool ok = dokud([&] { return blizko(pixel(dt, w, m.x + m.sirka / 2, m.y + m.vyska / 2), Barva); }, 30s);
  const auto obraz = Hodiny::now();
  hlidka.request_stop();
  hlidka.join();

  // The tab's own phases: its start is the summary's time less its total.
  const auto tShrnuti = tab.kdy("čas k prvnímu obrazu");
  std::string blok;
  {
    // The summary is one write of several lines, kept in order after its title line.
    const std::string vse = tab.vse();
    const auto i = vse.find("čas k prvnímu obrazu");
    if (i != std::string::npos) blok = vse.substr(i, std::min<std::size_t>(vse.size() - i, 2000));
  }
  const auto zacatekTabu = tShrnuti - zeShrnuti(blok, "čas k prvnímu obrazu:");
  auto bodTabu = [&](std::initializer_list<const char*> faze) {
    if (tShrnuti == Hodiny::time_point{}) return Hodiny::time_point{};
    Hodiny::time_point t = zacatekTabu;
    for (const char* f : faze) t += zeShrnuti(blok, f);
    return t;
  };
  const auto nabidkaUTechnika =
      bodTabu({"příprava spojení", "odpověď portálu", "žádost o seznámení", "čekání na nabídku stroje"});
  const auto odpovedUlozena = bodTabu({"příprava spojení", "odpověď portálu", "žádost o seznámení",
                                       "čekání na nabídku stroje", "sbírání adres (ICE)", "odeslání odpovědi"});
  const auto dtlsZacatek = sit.kdy(odposlech::DtlsHello);
  auto vysledek =
      rozdel(t0, {{"služba: čekárna dostala relaci", sl.radky.kdy("technik se připojuje")},
                  {"služba: práva, spuštění vysílače", Hodiny::time_point(Hodiny::duration(narozeni.load()))},
                  {"vysílač: start procesu", sl.radky.kdy("TURN:")},
                  {"vysílač: spojení, sběr ICE", sl.radky.kdy("adres posbíráno")},
                  {"vysílač: uložení nabídky", sl.radky.kdy("Nabídka uložena")},
                  {"technik: čekání na nabídku", nabidkaUTechnika},
                  {"technik: sběr ICE, uložení odpovědi", odpovedUlozena},
                  {"vysílač: čekání na odpověď", sl.radky.kdy("spojení: checking")},
                  {"ICE: kontroly spojení", dtlsZacatek},
                  {"DTLS", sit.kdy(odposlech::DtlsData)},
                  {"SCTP a kanál obrazu", sl.radky.kdy("kanál otevřen")},
                  {"snímání a kodér", sl.radky.kdy("kodér:")},
                  {"první snímek u technika", tShrnuti},
                  {"dekódování", tab.kdy("dekodér vydává")},
                  {"první vykreslení", ok ? obraz : Hodiny::time_point{}}});
  vysledek.emplace_back("celkem", ok ? std::chrono::duration<double, std::milli>(obraz - t0).count() : -1);
  // Beside the chain: the transmitter's capture, started before its picture channel opens.
  const auto turn = sl.radky.kdy("TURN:"), zkouska = sl.radky.kdy("kodeky: bez hardwarového");
  vysledek.emplace_back("souběžně: start vysílače → zkušební kodér",
                        turn == Hodiny::time_point{} || zkouska == Hodiny::time_point{}
                            ? -1
                            : std::chrono::duration<double, std::milli>(zkouska - turn).count());
  const std::string start = sl.radky.radek("snímání: první obraz za ");
  if (!start.empty()) fmt::print("  vysílač: {}\n", start);
  const auto zaStartem = zeShrnuti(start, "první obraz za");
  vysledek.emplace_back("souběžně: snímání → první snímek",
                        start.empty() ? -1 : std::chrono::duration<double, std::milli>(zaStartem).count());

  aplikace::zavriRelaci(a, r);
  beh.join();
  zaklad::vystup().nastavCil({});
  zaklad::chyby().nastavCil({});
  // The next session starts once the service reported this one's end.
  const bool skoncila = dokud([&] { return sig.pozadavky("POST", "/api/stroj/relace/konec").size() > koncuPred; }, 30s);
  if (!ok || !skoncila || std::getenv("VORLANEX_BENCH_RADKY")) {
    fmt::print(stderr, "--- služba\n{}--- záložka\n{}", sl.radky.vse(), tab.vse());
  }
  if (!ok || !skoncila) return {};
  return vysledek;
}

int presSluzbu(const Volby& o, aplikace::Aplikace& a, okno::OknoAplikace& hlavni, Display* dt) {
  // A /run of its own: the service's pipe, the transmitter lock and no system bus of the host.
  if (::mount("none", "/run", "tmpfs", 0, "mode=0755") != 0 || ::mkdir("/run/lock", 01777) != 0) {
    fmt::print(stderr, "✗ /run se nepodařilo oddělit (běží to jako root v oddělených jmenných prostorech?)\n");
    return 1;
  }
  odposlech::Odposlech sit;
  if (!sit.bezi()) {
    fmt::print(stderr, "✗ paketový soket nevznikl\n");
    return 1;
  }
  testy::SignalizacniSluzba sig(zaklad::skutecneHodiny(), false);
  const std::string data = o.seznameni + "/sluzba";
  if (!role::pripravStroj(sig, data)) return 1;
  Sluzba sl;
  if (!sl.spust(o.vorlanex, o.dVysilace, sig.adresa(), data) ||
      !dokud([&] { return !sig.pozadavky("POST", "/cekam/").empty(); }, 30s)) {
    fmt::print(stderr, "✗ služba nečeká v čekárně\n{}", sl.radky.vse());
    sl.ukonci();
    return 1;
  }

  std::map<std::string, std::vector<double>> faze;
  std::vector<std::string> poradi;
  int uspesnych = 0;
  for (int n = 0; n < o.opakovani; ++n) {
    auto v = behPresSluzbu(a, hlavni, dt, n, sig, sl, sit);
    if (v.empty()) continue;
    ++uspesnych;
    for (const auto& [nazev, ms] : v) {
      if (!faze.contains(nazev)) poradi.push_back(nazev);
      auto& hodnoty = faze[nazev];
      if (ms >= 0) hodnoty.push_back(ms);
    }
    for (const auto& [nazev, ms] : v)
      if (nazev == "celkem") fmt::print("běh {}: {:.0f} ms\n", n + 1, ms);
    std::fflush(stdout);
  }
  sl.ukonci();
  fmt::print("\nzáložka, vysílač spouští služba: {} z {} běhů, ms (min / medián / max)\n", uspesnych, o.opakovani);
  for (const auto& nazev : poradi) {
    auto& v = faze[nazev];
    if (v.empty()) {
      fmt::print("  {:<38} neviděno\n", nazev);
      continue;
    }
    std::sort(v.begin(), v.end());
    fmt::print("  {:<38} {:6.0f} {:6.0f} {:6.0f}\n", nazev, v.front(), v[v.size() / 2], v.back());
  }
  std::fflush(stdout);
  return uspesnych == o.opakovani ? 0 : 1;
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
    else if (k == "--sluzba") o.sluzba = v == "1";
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

  if (o.sluzba) std::_Exit(presSluzbu(o, *a, *hlavni, dt));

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
  fmt::print("CPU při 1920×1080 30 fps za {} s: role {:.0f} % jádra, záložka {:.0f} % jádra\n", o.vterin, 100 * cpuRole,
             100 * cpuZalozky);
  std::fflush(stdout);
  // The window's loop has no stop of its own short of the user closing it: end here.
  std::_Exit(role.empty() || zalozka.empty() ? 1 : 0);
}
