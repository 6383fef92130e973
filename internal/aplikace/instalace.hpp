// Installation, settings and help from the customer's window. The installation for all users is
// sluzba.hpp's installer hook; the other operations of the installed program come through the
// hooks below, which the installation sets at start. An unset hook is a platform without the
// operation: "usazení aplikace není na téhle platformě hotové", false for the questions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aplikace/aplikace.hpp"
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
// Sets the installer, these hooks and the service set-up to this platform's installation for all
// users (usazeni.cpp); the program calls it once at start.
void zapojInstalaci();
// Through the hooks: a program started detached (ChybaInstalaceNeniHotova without the hook), and
// this process ended at once.
zaklad::Vysledek<void> spustOddelene(const std::string& program, const std::vector<std::string>& argumenty);
void skonciProces(int kod);

// Where the customer finds the installed program, by the two shortcut choices.
std::string kdeHoNajdu(bool plocha, bool nabidka);
// The arguments that hand permanent access over to the installed copy.
std::vector<std::string> argumentyProUsazenou(const Aplikace& a);

// Whether this platform installs at all, and whether the program is installed.
bool instalaceSeUmi();
bool nainstalovano();

}  // namespace aplikace
