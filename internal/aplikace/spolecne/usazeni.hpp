// The operations of the installed program, as hooks the installation sets at start (usazeni.cpp of
// the application). An unset hook is a platform without the operation: "usazení aplikace není na
// téhle platformě hotové", false for the questions.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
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
  // Takes everything off; the stop (the application's end) closes the administrator's prompt.
  std::function<zaklad::Vysledek<void>(std::stop_token)> odinstaluj;
  // Ends this process at once (std::_Exit when unset); predejBeh has run the shutdown steps by then.
  std::function<void(int)> skonci;
};

void nastavUsazeni(Usazeni u);

// The start's shutdown steps as a hand-over to another copy needs them; set by the start of the
// application (unset: there is nothing to release).
struct KonecBehu {
  std::function<void()> uvolni;      // removes the run marker and releases the instance lock (once)
  std::function<void()> obnov;       // takes both again after a hand-over that did not start
  std::function<void()> zavriLog;    // writes the log out and closes it (once)
  std::function<bool()> beziRelace;  // a session runs, which a hand-over would cut
  std::function<bool()> konci;       // the application is ending: whatever waited for it stays unstarted
  // Ends the run as its window's end does (sessions, tasks, recordings, then the log); returns at
  // once, the end follows. Unset: the log is closed and the process ends at once.
  std::function<void()> ukonci;
};
void nastavKonecBehu(KonecBehu k);

// The hand-over refused: a session runs. What follows is the caller's to say (an update waits for
// the end, an installation asks for its finish again, permanent access goes on in this run).
extern const zaklad::Chyba ChybaBeziRelace;
// The hand-over refused: the application is ending (its window closed), and nothing it leaves
// behind opens by itself; an update in place runs at the next start.
extern const zaklad::Chyba ChybaAplikaceKonci;

// Hands this run over to `program`, started detached with `argumenty`; never while a session runs
// (ChybaBeziRelace), nor once the application is ending (ChybaAplikaceKonci). The marker and the
// instance lock go first, so the started copy finds the lock free and reports no unexpected end;
// once it is started, `posledni` (when not empty) is logged and this run ends with exit code 0. A
// start that fails takes the marker and the lock again and returns the error: this process runs on.
zaklad::Vysledek<void> predejBeh(const std::string& program, const std::vector<std::string>& argumenty,
                                 std::string_view posledni = {});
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
