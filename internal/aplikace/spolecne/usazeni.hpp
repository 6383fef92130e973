// The operations of the installed program, as hooks the installation sets at start (usazeni.cpp of
// the application). An unset hook is a platform without the operation: "usazení aplikace není na
// téhle platformě hotové", false for the questions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zaklad/chyba.hpp"

namespace aplikace {

struct Usazeni {
  std::function<bool()> nainstalovano;
  std::function<std::string()> cesta;  // the installed program
  // Starts `program` detached with `argumenty`.
  std::function<zaklad::Vysledek<void>(const std::string& program, const std::vector<std::string>& argumenty)> spust;
  std::function<bool()> spoustetPoPrihlaseni;
  std::function<zaklad::Vysledek<void>(bool)> nastavSpousteniPoPrihlaseni;
  std::function<zaklad::Vysledek<void>()> odinstaluj;
  // Ends this process at once, without the shutdown steps (std::_Exit when unset).
  std::function<void(int)> skonci;
};

void nastavUsazeni(Usazeni u);
// A copy of the hooks as they are set now.
Usazeni usazeni();
// Through the hooks: a program started detached (ChybaInstalaceNeniHotova without the hook), and
// this process ended at once.
zaklad::Vysledek<void> spustOddelene(const std::string& program, const std::vector<std::string>& argumenty);
void skonciProces(int kod);
// Whether this platform installs at all, and whether the program is installed.
bool instalaceSeUmi();
bool nainstalovano();

}  // namespace aplikace
