// The installation for all users: the program copied to /opt/vorlanex, its traces (stopy.hpp), the
// service (sluzba.hpp), no firewall rules (the uninstallation removes those of earlier versions,
// brana.hpp). It needs root: an application that is
// not root starts itself through pkexec with the role `instalace-nastav`, the options on the
// command line, and reads the outcome from a JSON result file. Uninstallation takes all of it off
// again. Paths lie under the root of sluzba::Prostredi.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/chyba.hpp"

namespace instalace {

// Why an installation failed; the window holds a heading and advice for each.
enum Pricina : int {
  Jina = 0,
  PlnyDisk = 1,    // the disk is full, or the copy came out shorter than the source
  Odepreno = 2,    // writing was refused, or the administrator's confirmation
  Drzeno = 3,      // a running copy holds the target
  UzBezi = 4,      // the program already runs from its place (the window knows it)
  Zastupci = 5,    // in place; a shortcut or start at logon failed
  Seznam = 6,      // in place; the programs-list entry or the URL scheme failed
  Nespusteno = 7,  // in place, but the installed copy did not start
};

// The detail of an installation error (find it with zaklad::jako<Chyba>). Its text: `Kde` alone
// without an underlying error, the underlying error's text alone without `Kde`, else both joined
// by ": "; the underlying error is its cause.
struct Chyba {
  int Pricina = Jina;
  bool Usazeno = false;  // the program is in place and works
  std::string Kde;       // the step, in Czech
};
zaklad::Chyba chybaInstalace(int pricina, std::string kde, const zaklad::Chyba* proc, bool usazeno = false);
// The cause of an installation error, else 0; whether it says the program is in place.
int PricinaChyby(const zaklad::Chyba& c);
bool JeUsazeno(const zaklad::Chyba& c);
// The cause of a failed file step: 1 disk full, 2 refused, else 0.
int pricinaZapisu(const zaklad::Chyba& c);

struct Volby {
  bool Plocha = true;         // shortcut on every user's desktop
  bool Nabidka = true;        // shortcut in the applications menu
  bool PoPrihlaseni = false;  // start at logon for all users
  std::string Seznameni;      // the signalling address of the service
  std::function<void(std::string_view)> Prubeh;
  std::stop_token Zastaveni;  // ends the administrator's prompt (the application's end)
};

// Whether this program runs from the install folder.
bool Nainstalovano();
// The install folder, and the installed program in it.
zaklad::Vysledek<std::string> Kam();
zaklad::Vysledek<std::string> cil();
// Installs; the installed program's path. Not root: through pkexec.
zaklad::Vysledek<std::string> Nainstaluj(const Volby& v);
// The role `instalace-nastav` (arguments after the role); the exit code.
int NainstalujPodSpravcem(const std::vector<std::string>& argumenty);
// The installation steps themselves (as root).
zaklad::Vysledek<std::string> nainstalujElevovane(const Volby& v);
// Where the user finds the program, by the options.
std::string KdeHoNajdu(const Volby& v);

// Starts the program detached (a session of its own, no terminal), not waited for.
zaklad::Vysledek<void> SpustZnovuS(const std::string& program, const std::vector<std::string>& argumenty);

// Takes everything off again. Not root: through pkexec with the role -odinstalovat.
zaklad::Vysledek<void> Odinstaluj(std::stop_token zastaveni = {});
// Removes an older per-user installation (the recordings waiting in its folder stay); whether it
// started at logon.
bool UklidStarouInstalaciUzivatele();
// Puts back the missing all-users entries (programs list with the menu shortcut, URL scheme); one
// error per failure. The service runs it at its start from the installed program.
std::vector<zaklad::Chyba> DoplnProVsechny(const std::string& program);

}  // namespace instalace
