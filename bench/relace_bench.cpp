// A whole session measured from outside: `vorlanex vysilac -obrazovka` sends one X display, and
// `vorlanex prijemac -okno` shows it on another. A strip of the transmitter's screen moves all the
// time; a square in its middle changes colour at random moments, and the time until the middle of
// the receiver's window shows the new colour is one sample (median and 95th percentile). Both
// roles are children of this program: /proc gives their CPU during the measurement, wait4 their
// peak memory. bench/relace.sh runs it in a network namespace of its own with two Xvfb servers.
//
// With --podrobny the rest of the screen carries a fine pattern with a new colour every second (a
// large frame each second), and the frames lost on the way are what to watch. With --klid the strip
// does not move: the screen stands still but for the square, so each change comes after a still
// spell and nothing else is in the stream.
//
//   bench_relace --vorlanex PATH --vysilac :N --prijemce :N --seznameni DIR [--vzorku N] [--fps N]
//                [--podrobny] [--klid]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "obraz.hpp"
#include "pohyb.hpp"
#include "role.hpp"

namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;

using role::pohyb;
using role::precti;
using role::Role;

using role::blizko;
using role::oknoPrijemce;
using role::pixel;

double percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

int chyba(const std::string& text, const std::vector<Role*>& role) {
  fmt::print(stderr, "✗ {}\n", text);
  for (Role* r : role) {
    fmt::print(stderr, "--- {} ({})\n{}", r->nazev, r->log, precti(r->log));
    r->zabij();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vorlanex, dVysilace, dPrijemce, seznameni;
  int vzorku = 100, fps = 30;
  bool podrobny = false, klid = false;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--podrobny" || k == "--klid") {
      (k == "--klid" ? klid : podrobny) = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const std::string v = argv[++i];
    if (k == "--vorlanex") vorlanex = v;
    else if (k == "--vysilac") dVysilace = v;
    else if (k == "--prijemce") dPrijemce = v;
    else if (k == "--seznameni") seznameni = v;
    else if (k == "--vzorku") vzorku = std::atoi(v.c_str());
    else if (k == "--fps") fps = std::atoi(v.c_str());
  }
  if (vorlanex.empty() || dVysilace.empty() || dPrijemce.empty() || seznameni.empty() || vzorku < 1 || fps < 1) {
    fmt::print(stderr,
               "použití: bench_relace --vorlanex CESTA --vysilac :N --prijemce :N --seznameni SLOŽKA "
               "[--vzorku N] [--fps N] [--podrobny] [--klid]\n");
    return 2;
  }

  Display* dv = XOpenDisplay(dVysilace.c_str());
  Display* dp = XOpenDisplay(dPrijemce.c_str());
  if (!dv || !dp) return chyba("displej nejde otevřít", {});
  const int sv = DefaultScreen(dv);
  const int sirka = DisplayWidth(dv, sv), vyska = DisplayHeight(dv, sv);

  // The transmitter's screen: a grey background and the square that changes in its middle.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x606060;
  Window pozadi = XCreateWindow(dv, RootWindow(dv, sv), 0, 0, sirka, vyska, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapWindow(dv, pozadi);
  const int ctverec = 240;
  Window znacka = XCreateWindow(dv, pozadi, (sirka - ctverec) / 2, (vyska - ctverec) / 2, ctverec, ctverec, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
  XMapWindow(dv, znacka);
  XSync(dv, False);

  const std::string zaklad = seznameni + "/..";
  Role prijemce{"příjemce", zaklad + "/prijemce.log"};
  Role vysilac{"vysílač", zaklad + "/vysilac.log"};
  const std::vector<Role*> obe = {&prijemce, &vysilac};
  // The receiver takes only an offer made after it began to wait, so it goes first.
  if (!prijemce.spust({vorlanex, "prijemac", "-seznameni", seznameni, "-okno", "-cekat", "60s"}, dPrijemce)) {
    return chyba("příjemce se nespustil", obe);
  }
  for (int i = 0; i < 300 && !prijemce.vypsal("Čekám na nabídku"); ++i) std::this_thread::sleep_for(50ms);
  if (!vysilac.spust({vorlanex, "vysilac", "-seznameni", seznameni, "-obrazovka", "-vterin", "0", "-cekat", "60s",
                      "-fps", std::to_string(fps)},
                     dVysilace)) {
    return chyba("vysílač se nespustil", obe);
  }

  // The window, and the first picture in it.
  Window okno = 0;
  XWindowAttributes wa{};
  for (int i = 0; i < 1200 && !okno; ++i) {
    if (!prijemce.bezi() || !vysilac.bezi()) return chyba("role skončila před oknem", obe);
    okno = oknoPrijemce(dp);
    if (!okno) std::this_thread::sleep_for(50ms);
  }
  if (!okno || !XGetWindowAttributes(dp, okno, &wa)) return chyba("okno příjemce se neukázalo", obe);
  const int cx = wa.width / 2, cy = wa.height / 2;
  const unsigned long barvy[2] = {0xE03020, 0x20C040};
  XSetWindowBackground(dv, znacka, barvy[0]);
  XClearWindow(dv, znacka);
  XSync(dv, False);
  bool prvni = false;
  for (int i = 0; i < 600 && !prvni; ++i) {
    prvni = blizko(pixel(dp, okno, cx, cy), barvy[0]);
    if (!prvni) std::this_thread::sleep_for(50ms);
  }
  if (!prvni) return chyba("obraz vysílače se v okně neukázal", obe);

  std::jthread pohybVlakno;
  if (!klid) pohybVlakno = std::jthread([&](std::stop_token st) { pohyb(dVysilace, sirka, fps, st); });
  std::jthread vzorVlakno;
  if (podrobny) {
    vzorVlakno = std::jthread([&](std::stop_token st) { role::podrobnyObraz(dVysilace, pozadi, sirka, vyska, st); });
  }
  // Let the quality regulation settle on the picture before measuring.
  std::this_thread::sleep_for(5s);

  std::mt19937 nahoda(12345);
  std::uniform_int_distribution<int> prodleva(250, 600);
  std::vector<double> vzorky;
  int ztraceno = 0;
  const auto mereniOd = Hodiny::now();
  for (Role* r : obe) r->cpuOd = r->cpuTed();
  for (int n = 0; n < vzorku; ++n) {
    if (!prijemce.bezi() || !vysilac.bezi()) return chyba("role skončila během měření", obe);
    std::this_thread::sleep_for(std::chrono::milliseconds(prodleva(nahoda)));
    const unsigned long nova = barvy[(n + 1) % 2];
    XSetWindowBackground(dv, znacka, nova);
    XClearWindow(dv, znacka);
    XSync(dv, False);  // the transmitter's server has drawn it
    const auto t0 = Hodiny::now();
    bool videt = false;
    while (Hodiny::now() - t0 < 2s) {
      if (blizko(pixel(dp, okno, cx, cy), nova)) {
        videt = true;
        break;
      }
      std::this_thread::sleep_for(200us);
    }
    if (videt) {
      vzorky.push_back(std::chrono::duration<double, std::milli>(Hodiny::now() - t0).count());
    } else {
      ++ztraceno;
    }
  }
  const double mereni = std::chrono::duration<double>(Hodiny::now() - mereniOd).count();
  for (Role* r : obe) r->cpuDo = r->cpuTed();
  if (pohybVlakno.joinable()) {
    pohybVlakno.request_stop();
    pohybVlakno.join();
  }
  if (vzorVlakno.joinable()) {
    vzorVlakno.request_stop();
    vzorVlakno.join();
  }

  // The end a user makes: the window closes, both roles print their summaries and end.
  XDestroyWindow(dp, okno);
  XSync(dp, False);
  if (!prijemce.pockej(30s) || !vysilac.pockej(30s)) return chyba("role neskončily do 30 s po zavření okna", obe);

  fmt::print("obrazovka vysílače {}×{}, strop {} sn/s, okno příjemce {}×{}, {}\n", sirka, vyska, fps, wa.width,
             wa.height, klid ? "stojící obrazovka (mění se jen čtverec)" : "pohyblivý pás");
  fmt::print(
      "změna na obrazovce → v okně příjemce: medián {:.1f} ms, 95. percentil {:.1f} ms, nejlepší {:.1f} ms, "
      "nejhorší {:.1f} ms ({} vzorků, {} nedošlo do 2 s)\n",
      percentil(vzorky, 0.5), percentil(vzorky, 0.95), percentil(vzorky, 0), percentil(vzorky, 1), vzorky.size(),
      ztraceno);
  for (Role* r : obe) {
    fmt::print(
        "{:9} kód {}, CPU při měření {:.0f} % jednoho jádra, za celý běh {:.1f} s za {:.1f} s, nejvíc paměti "
        "{:.0f} MB\n",
        r->nazev, r->kod, 100.0 * (r->cpuDo - r->cpuOd) / mereni, r->cpu, r->sekund, r->pamet);
  }
  fmt::print("měření trvalo {:.1f} s\n", mereni);
  // What the roles themselves say about the stream: the encoder's last setting, the receiver's counts.
  auto radky = [](const std::string& log, const std::vector<std::string>& zacatky, bool posledni) {
    std::istringstream in(precti(log));
    std::vector<std::string> nalezene;
    for (std::string r; std::getline(in, r);) {
      for (const auto& z : zacatky) {
        if (r.starts_with(z)) nalezene.push_back(r);
      }
    }
    if (posledni && nalezene.size() > 1) nalezene.erase(nalezene.begin(), nalezene.end() - 1);
    for (const auto& r : nalezene) fmt::print("  {}\n", r);
  };
  radky(vysilac.log, {"kodér:"}, true);
  radky(prijemce.log, {"  přijato", "  snímků za vteřinu", "  zpoždění", "  rozbitý obraz"}, false);
  // The frames the transmitter numbered and the receiver never got, by the receiver's own count.
  std::smatch m;
  const std::string logPrijemce = precti(prijemce.log);
  if (std::regex_search(logPrijemce, m, std::regex("přijato +([0-9]+) snímků, ([0-9]+) ztraceno"))) {
    fmt::print("ztracené snímky (počet příjemce): {} z {}\n", m[2].str(), std::stoll(m[1]) + std::stoll(m[2]));
  } else {
    fmt::print("ztracené snímky (počet příjemce): příjemce je nevypsal\n");
  }
  XCloseDisplay(dv);
  XCloseDisplay(dp);
  return prijemce.kod == 0 && vysilac.kod == 0 && ztraceno == 0 ? 0 : 1;
}
