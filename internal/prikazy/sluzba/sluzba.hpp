// The `sluzba` role: the unattended-access service. Under systemd it runs as a unit of Type=notify
// (ready, stopping and stop time-out extensions through sd_notify) with its output stamped into
// "sluzba.log" of the data folder; in a console it stops on Ctrl+C or SIGTERM. The work chooses the
// data folder, starts the lifecycle markers, offers the socket for the application and runs the
// machine loop until it is told to stop.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prikazy/sluzba/sluzba_slozka.hpp"
#include "prikazy/sluzba/sluzba_stroj.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// The role with the arguments after the role word; the process's exit code.
int Sluzba(const std::vector<std::string>& argumenty);

// The flags as parameters, or the exit code after the usage was printed (0 after -h, 2 after a bad
// flag). A refused signalling address ends the process with code 2; an unknown own path with 1.
std::expected<parametrySluzby, int> parametryZPrepinacu(const std::vector<std::string>& argumenty);

// (program, role word): the -vysilac path alone, or this executable with "vysilac".
std::pair<std::string, std::string> cestaVysilace(const std::string& vysilac);

// What the work is given beside the parameters (tests use their own).
struct MistaSluzby {
  std::string roura;   // the socket for the application
  std::string slozka;  // the data folder; empty: chosen as the service chooses it
};
// The installation's repairs the service runs at its start. The installation lies above the service,
// so the program sets them before the role runs; unset, nothing is repaired.
struct OpravyInstalace {
  // Puts back the missing all-users entries of the installed program; one error per failure.
  std::function<std::vector<zaklad::Chyba>(const std::string& program)> doplnProVsechny;
  // Points the unit's command line at this program (after the data moved out of an old folder).
  OpravaCesty opravCestu;
};
void NastavOpravyInstalace(OpravyInstalace o);
// Run from the installed program (`ja` and `program` the same path): its mode renewed and the
// all-users entries put back, each failure logged. Another program repairs nothing.
void doplnInstalaciProVsechny(const std::string& ja, const std::string& program);

// The service's work: returns after `konec` closed and everything stopped.
void praceSluzby(const parametrySluzby& p, const zaklad::Signal& konec, const MistaSluzby& mista = {});

// Whether systemd started this process as a notify service.
bool jsmeSluzbaSystemd();
// Runs the work as the systemd service or in the console; the exit code.
int spustPraciSluzby(const std::function<void(const zaklad::Signal&)>& prace);

// Above this the service's log is cut to its last half, at start and as it grows: an unattended
// machine runs for years.
inline constexpr std::uintmax_t LimitProtokolu = 8u << 20;
// Points standard output and error at "sluzba.log" of `slozka` through a stamping task that keeps
// the log within `limit`; standard error as it was before (the journal under systemd) gets each
// line too, unstamped.
void zalozProtokol(const std::string& slozka, std::uintmax_t limit = LimitProtokolu);

// After a stop request: tells the service manager every `opakovani` that the stop goes on (with
// `opakovani` and a half of slack) until the work is done (true) or `limit` ran out (false).
bool pockejNaDobehnuti(const zaklad::Signal& hotovo, const std::function<void(zaklad::Trvani rezerva)>& cekam,
                       zaklad::Trvani opakovani = std::chrono::seconds(3),
                       zaklad::Trvani limit = std::chrono::seconds(20));

}  // namespace prikazy
