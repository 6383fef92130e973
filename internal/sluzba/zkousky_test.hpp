// A machine of the test's own for the installation's tests: a root folder that every written path
// goes under, systemctl's stand-in (enable/disable/is-enabled by the real tool on that root; start
// runs the installed copy), a program of ours to install, and the faults a unit step can meet.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sluzba/sluzba.hpp"
#include "testy/prostredi.hpp"
#include "testy/spravce.hpp"
#include "zaklad/soubor.hpp"

namespace sluzba {

// A whole file ("" when it cannot be read).
inline std::string precti(const std::string& cesta) {
  auto r = zaklad::prectiSoubor(cesta);
  return r ? *r : "";
}

// A fault while the unit is put in place: systemctl's `prikaz` fails `kolikrat` times in a row, or
// (without a command) a folder stands where the new unit is written before its rename.
struct ZavadaJednotky {
  const char* co;
  const char* prikaz = nullptr;
  int kolikrat = 0;
};
inline const std::vector<ZavadaJednotky> ZavadyJednotky{
    {"daemon-reload pořád selhává", "daemon-reload", 1000},
    {"enable selže jednou", "enable", 1},
    {"start selže jednou", "start", 1},
    {"zápis jednotky selže", nullptr, 0},
};

struct TestovaciStroj {
  testy::DocasnaSlozka slozka;
  std::string koren = slozka / "koren";
  std::string program = slozka / "zdroj/vorlanex";  // "this program"
  testy::SpravceSluzeb spravce{slozka / "systemd", koren + "/opt/vorlanex/vorlanex"};

  TestovaciStroj() {
    std::filesystem::create_directories(koren);
    std::filesystem::create_directories(slozka / "zdroj");
    std::ofstream(program) << "#!/bin/sh\nexec sleep 600\n";
    ::chmod(program.c_str(), 0755);
    spravce.koren(koren);
    Prostredi p;
    p.koren = koren;
    p.systemctl = spravce.nastroj();
    p.program = program;
    p.spravce = true;
    p.lhuty.prikaz = std::chrono::seconds(10);
    p.lhuty.dotaz = std::chrono::milliseconds(20);
    p.lhuty.zastaveni = std::chrono::seconds(5);
    p.lhuty.kopie = std::chrono::milliseconds(20);
    p.lhuty.kopieCelkem = std::chrono::seconds(2);
    nastavProstredi(p);
  }
  ~TestovaciStroj() { nastavProstredi({}); }

  void uprav(const auto& f) {
    Prostredi p = prostredi();
    f(p);
    nastavProstredi(p);
  }
  void pokaz(const ZavadaJednotky& z) const {
    if (z.prikaz) return spravce.selze(z.prikaz, z.kolikrat);
    std::filesystem::create_directories(SouborJednotky() + ".novy");
  }
  void oprav(const ZavadaJednotky& z) const {
    if (z.prikaz) return spravce.selze(z.prikaz, 0);
    std::filesystem::remove(SouborJednotky() + ".novy");
  }
  // What the real systemctl says about the unit under the root ("enabled", "disabled", ...).
  std::string zapnuta() const {
    auto r = spustSLhutou({"/usr/bin/systemctl", "--root=" + koren, "is-enabled", Jmeno});
    return r ? *r : vystupChyby(r.error());
  }
};

}  // namespace sluzba
