// The real roles of a benchmark's session: `vorlanex vysilac -obrazovka` as a child process on an X
// display whose strip moves at 30 fps, and the technician's session in this process (PrijmiSVolbami,
// as the console receiver's session) on a surface without a window, its frames counted and the ends
// of its file transfers reported.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "pohyb.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prubeh.hpp"
#include "role.hpp"

namespace role {

struct RelaceRoli {
  std::shared_ptr<prikazy::plochaBezOkna> plocha;
  Role vysilac;
  std::atomic<long> snimku = 0;
  Prubeh prubeh;
  prikazy::VolbyPrijemce volby;
  std::jthread relace, pohybVlakno;

  RelaceRoli(std::shared_ptr<prikazy::plochaBezOkna> p, const std::string& logVysilace)
      : plocha(std::move(p)), vysilac{"vysílač", logVysilace} {}

  // Both roles started, until the file channel answers a listing of `slozka` and the first frame
  // came; false (the reason on standard error) when not within 60 s.
  bool spust(const std::string& vorlanex, const std::string& displej, const std::string& seznameni,
             const std::string& slozka, std::uint8_t praniZvuku = 0) {
    using namespace std::chrono_literals;
    auto& soubory = plocha->soubory();
    prikazy::PriPrenosuSouboru(
        soubory, [this](const std::string&, const std::string& stav, std::uint64_t, std::uint64_t, int druh, double,
                        prikazy::CisloPrenosu) { prubeh.zapis(druh, stav); });
    prikazy::NastavVychoziPlochu([p = plocha] { return p; });
    volby.Adresar = seznameni;
    volby.Cekat = 60s;
    volby.Oknem = true;
    volby.PraniZvuku = praniZvuku;
    volby.PriSnimku = [this](zaklad::Pohled, bool) { ++snimku; };
    relace = std::jthread([this] {
      if (auto r = prikazy::PrijmiSVolbami(volby); !r) fmt::print(stderr, "relace technika: {}\n", r.error());
    });
    std::this_thread::sleep_for(1s);  // the technician takes only an offer made after it began to wait

    pohybVlakno = std::jthread([displej](std::stop_token st) { pohyb(displej, 1920, 30, st); });
    if (!vysilac.spust(
            {vorlanex, "vysilac", "-seznameni", seznameni, "-obrazovka", "-vterin", "0", "-cekat", "60s", "-fps", "30"},
            displej)) {
      std::fputs("✗ vysílač se nespustil\n", stderr);
      return false;
    }
    bool kanal = false;
    for (int i = 0; i < 600 && !kanal && vysilac.bezi(); ++i) {
      kanal = prikazy::ZadejVypisSouboru(soubory, slozka, "", false).has_value() && snimku > 0;
      if (!kanal) std::this_thread::sleep_for(100ms);
    }
    if (!kanal) std::fputs("✗ kanál souborů ani obraz do 60 s\n", stderr);
    return kanal;
  }

  // Both roles ended; `kod` passed on (the transmitter's log printed when it is not 0).
  int konec(int kod) {
    using namespace std::chrono_literals;
    pohybVlakno.request_stop();
    // Asked to end, the transmitter closes the session, so the technician's ends without waiting
    // for a lost connection.
    if (vysilac.bezi()) ::kill(vysilac.pid, SIGTERM);
    vysilac.pockej(30s);
    vysilac.zabij();
    if (kod != 0) fmt::print(stderr, "--- log vysílače ---\n{}\n", precti(vysilac.log));
    plocha->Zavri();
    if (relace.joinable()) relace.join();
    prikazy::PriPrenosuSouboru(plocha->soubory(), {});
    return kod;
  }
};

}  // namespace role
