// A whole session under random packet loss. `vorlanex vysilac -obrazovka` sends a 1920×1080 X
// display whose whole picture changes every second (a fine pattern: large frames, delivered in
// parts) while a strip moves; the technician's session runs in this process on a surface without a
// window. Once the first frame came, nftables drops the given share of UDP datagrams at random
// (numgen, in the output hook of this network namespace: both roles live in it, so one rule covers
// both ways) for the measured span. Reported: frames per second, frames lost (the receiver's own
// count), damaged frames ("poškozený snímek": must be 0; an intact frame glued behind the rest of a
// lost one was one), and the longest gap between two frames. bench/ztraty.sh runs it.
//
//   bench_ztraty --vorlanex PATH --seznameni DIR --promile N [--sekund N] [--kvalita 0|1|2] [--displej :N]
// (the transmitter's display is DISPLAY unless given; --kvalita is the technician's quality choice,
// 0 auto: with 2, "vysoká", the ladder keeps larger frames under loss)
#include <signal.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "pohyb.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prenos/zebricek.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "role.hpp"
#include "zaklad/log.hpp"

namespace {

using namespace std::chrono_literals;

bool nft(const std::string& prikaz) { return std::system(("nft '" + prikaz + "'").c_str()) == 0; }

// Every line of the technician's session, kept and passed on to a file.
struct Zachyt {
  std::mutex m;
  std::vector<std::string> radky;
  std::ofstream soubor;
  void pis(std::string_view r) {
    std::lock_guard l(m);
    radky.emplace_back(r);
    soubor << r << (r.ends_with('\n') ? "" : "\n") << std::flush;
  }
  std::size_t pocet(std::string_view co) {
    std::lock_guard l(m);
    return static_cast<std::size_t>(std::ranges::count_if(radky, [&](const auto& r) { return r.contains(co); }));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string vorlanex, seznameni, displej = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  int promile = -1, sekund = 60, kvalita = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--vorlanex") vorlanex = v;
    else if (k == "--displej") displej = v;
    else if (k == "--seznameni") seznameni = v;
    else if (k == "--promile") promile = std::atoi(v.c_str());
    else if (k == "--sekund") sekund = std::atoi(v.c_str());
    else if (k == "--kvalita") kvalita = std::atoi(v.c_str());
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (vorlanex.empty() || displej.empty() || seznameni.empty() || promile < 0 || promile > 1000 || sekund < 1 ||
      kvalita < 0 || kvalita > 2) {
    std::fputs(
        "použití: bench_ztraty --vorlanex PATH --seznameni DIR --promile N [--sekund N] [--kvalita 0|1|2] "
        "[--displej :N]\n",
        stderr);
    return 2;
  }
  const std::string prac = seznameni + "/..";

  // The screen: one window over all of it that the pattern fills.
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) {
    std::fputs("✗ displej nejde otevřít\n", stderr);
    return 1;
  }
  const int s = DefaultScreen(d);
  const int sirka = DisplayWidth(d, s), vyska = DisplayHeight(d, s);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  Window pozadi = XCreateWindow(d, RootWindow(d, s), 0, 0, sirka, vyska, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect, &a);
  XMapWindow(d, pozadi);
  XSync(d, False);
  std::jthread vzor([&](std::stop_token st) { role::podrobnyObraz(displej, pozadi, sirka, vyska, st); });
  std::jthread pas([&](std::stop_token st) { role::pohyb(displej, sirka, 30, st); });

  Zachyt log;
  log.soubor.open(prac + "/technik.log");
  zaklad::chyby().nastavCil([&](std::string_view r) { log.pis(r); });
  zaklad::vystup().nastavCil([&](std::string_view r) { log.pis(r); });

  // Frames as the technician's session hands them on, with the longest gap while the loss lasts.
  std::mutex mz;
  long snimku = 0, velkych = 0;  // the large ones came in parts (over the stack's 64 KiB)
  role::Hodiny::time_point posledni{}, merimOd{};
  role::Hodiny::duration mezera{};
  auto plocha = std::make_shared<prikazy::plochaBezOkna>();
  prikazy::NastavVychoziPlochu([plocha] { return plocha; });
  prikazy::VolbyPrijemce volby;
  volby.Adresar = seznameni;
  volby.Cekat = 60s;
  volby.Oknem = true;
  volby.Kvalita = static_cast<std::uint8_t>(kvalita);
  volby.PriSnimku = [&](zaklad::Pohled snimek, bool) {
    std::lock_guard l(mz);
    const auto ted = role::Hodiny::now();
    if (merimOd != role::Hodiny::time_point{}) {
      mezera = std::max(mezera, ted - std::max(posledni, merimOd));
      ++snimku;
      velkych += snimek.size() > 64 * 1024;
    }
    posledni = ted;
  };
  std::jthread relace([&] {
    if (auto r = prikazy::PrijmiSVolbami(volby); !r) fmt::print(stderr, "relace technika: {}\n", r.error());
  });
  std::this_thread::sleep_for(1s);  // the technician takes only an offer made after it began to wait

  role::Role vysilac{"vysílač", prac + "/vysilac.log"};
  int kod = 1;
  auto prvni = [&] {
    std::lock_guard l(mz);
    return posledni != role::Hodiny::time_point{};
  };
  if (!vysilac.spust(
          {vorlanex, "vysilac", "-seznameni", seznameni, "-obrazovka", "-vterin", "0", "-cekat", "60s", "-fps", "30"},
          displej)) {
    std::fputs("✗ vysílač se nespustil\n", stderr);
  } else {
    for (int i = 0; i < 600 && !prvni() && vysilac.bezi(); ++i) std::this_thread::sleep_for(100ms);
    if (!prvni()) {
      std::fputs("✗ první snímek do 60 s nedošel\n", stderr);
    } else if (!nft("add table inet ztraty") ||
               !nft("add chain inet ztraty ven { type filter hook output priority 0 ; policy accept ; }") ||
               !nft(fmt::format("add rule inet ztraty ven meta l4proto udp numgen random mod 1000 < {} drop",
                                promile))) {
      std::fputs("✗ pravidlo nftables nevzniklo\n", stderr);
    } else {
      {
        std::lock_guard l(mz);
        merimOd = role::Hodiny::now();
      }
      std::this_thread::sleep_for(std::chrono::seconds(sekund));
      const auto doba = role::Hodiny::now() - merimOd;
      nft("delete table inet ztraty");
      long n = 0, nVelkych = 0;
      role::Hodiny::duration nejdelsi{};
      {
        std::lock_guard l(mz);
        n = snimku;
        nVelkych = velkych;
        nejdelsi = std::max(mezera, role::Hodiny::now() - posledni);
        merimOd = {};
      }
      const bool bezi = vysilac.bezi();
      // Asked to end, the transmitter closes the session, and the technician's prints its summary.
      if (bezi) ::kill(vysilac.pid, SIGTERM);
      vysilac.pockej(30s);
      vysilac.zabij();
      plocha->Zavri();
      relace.join();
      const double s = std::chrono::duration<double>(doba).count();
      const std::size_t poskozenych = log.pocet("poškozený snímek");
      fmt::print(
          "ztráta {:.1f} % datagramů UDP po {:.0f} s, obrazovka {}×{} (celá se mění každou vteřinu), kvalita {}\n",
          promile / 10.0, s, sirka, vyska, prenos::JmenoStupne(kvalita));
      fmt::print("snímků za vteřinu {:.1f} ({} snímků, z toho {} nad 64 KiB)\n", static_cast<double>(n) / s, n,
                 nVelkych);
      std::smatch m;
      std::string souhrn;
      {
        std::lock_guard l(log.m);
        for (const auto& r : log.radky) souhrn += r;
      }
      if (std::regex_search(souhrn, m, std::regex("přijato +([0-9]+) snímků, ([0-9]+) ztraceno"))) {
        fmt::print("ztracené snímky (počet příjemce, celá relace): {} z {}\n", m[2].str(),
                   std::stoll(m[1]) + std::stoll(m[2]));
      } else {
        fmt::print("ztracené snímky: příjemce je nevypsal\n");
      }
      fmt::print("poškozené snímky: {}\n", poskozenych);
      fmt::print("nejdelší mezera mezi snímky: {:.0f} ms\n",
                 std::chrono::duration<double, std::milli>(nejdelsi).count());
      fmt::print("vysílač: {}, kód {}\n", bezi ? "běžel do konce" : "skončil dřív", vysilac.kod);
      // The encoder's last setting, as the transmitter says it.
      std::string koder;
      std::istringstream in(role::precti(vysilac.log));
      for (std::string r; std::getline(in, r);)
        if (r.starts_with("kodér:")) koder = r;
      if (!koder.empty()) fmt::print("  {}\n", koder);
      kod = bezi && poskozenych == 0 ? 0 : 1;
    }
  }
  vysilac.zabij();
  if (relace.joinable()) {
    plocha->Zavri();
    relace.join();
  }
  zaklad::chyby().nastavCil({});
  zaklad::vystup().nastavCil({});
  vzor.request_stop();
  pas.request_stop();
  vzor.join();
  pas.join();
  XCloseDisplay(d);
  return kod;
}
