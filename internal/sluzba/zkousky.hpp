// A machine of the test's own for the installation's tests: a root folder that every written path
// goes under, systemctl's stand-in (enable/disable/is-enabled by the real tool on that root; start
// runs the installed copy), and a program of ours to install.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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
  // What the real systemctl says about the unit under the root ("enabled", "disabled", ...).
  std::string zapnuta() const {
    auto r = spustSLhutou({"/usr/bin/systemctl", "--root=" + koren, "is-enabled", Jmeno});
    return r ? *r : vystupChyby(r.error());
  }
};

}  // namespace sluzba
