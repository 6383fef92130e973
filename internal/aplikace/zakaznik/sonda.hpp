// Two command-line roles for whoever looks after a machine: the screen probe ("sonda-obrazovky":
// can a session here see and control this desktop?) and the service set-up ("sluzba-nastav").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pripravenost/pripravenost.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// What the mouse test did: where it aimed and where the cursor was read back.
struct Pohyb {
  double cilX = 0, cilY = 0, bylX = 0, bylY = 0;
};
// The target: 100 px towards the middle of the primary screen of width `sirka`.
std::pair<double, double> cilPohybu(double x, double y, int sirka);
// The mouse line for what the test saw.
std::string popisPohybu(const Pohyb& p);
// The mouse test: moves the cursor by injected input, reads it back and puts it where it was.
std::string zkusVstup();

// Counts the frames of the capture test (called on the capture thread).
struct PocetSnimku {
  long long snimku = 0, bajtu = 0, nejvetsi = 0;
  void pridej(std::size_t velikost);
};
// The result and conclusion lines of the capture test.
std::vector<std::string> zaverSnimani(const PocetSnimku& p);

// The probe; the exit code (1 when -do's file cannot be written, as for the readiness report).
// Arguments after the role.
int sonda(const std::vector<std::string>& argumenty);
// The report lines (without the wait and the output).
std::vector<std::string> zpravaSondy();

// The readiness report ("pripravenost"): one line per missing condition, then "hotovo"; into the
// file `-do` names (replaced), else to standard output. Exit code 0; 1 when -do's file cannot be
// written (the report then on standard output, the reason on standard error).
int hlasPripravenost(const std::vector<std::string>& argumenty);
std::vector<std::string> zpravaPripravenosti(const std::vector<pripravenost::Chybejici>& chybi);

// Sets up the service for the signalling address and the identity folder, with the progress
// reported by the standard logger. Unset while this platform has no service set-up.
using NastaveniSluzby = std::function<zaklad::Vysledek<void>(const std::string& seznameni, const std::string& slozka)>;
void nastavNastaveniSluzby(NastaveniSluzby n);
// "nastavení služby není na téhle platformě hotové".
extern const zaklad::Chyba ChybaNastaveniSluzbyNeniHotove;

// The service set-up role; the exit code. `vychoziSlozka` is the service data folder.
int nastavSluzbu(const std::vector<std::string>& argumenty, const std::string& vychoziSlozka);

}  // namespace aplikace
