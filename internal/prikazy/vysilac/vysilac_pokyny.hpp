// The transmitter's handlers of the instruction lines its parent writes: rights that change while
// it runs, the end instruction and the colleague count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/spolecne/ovladani.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

class obsluhaNahravani;

// One right changed during the session: files (the file layer), may-end (the session state),
// recording (the consent handler, may be null); other rights are ignored.
void pouzijPravoZaBehu(std::string_view pravo, bool hodnota, obsluhaNahravani* nahravani, const PosliOvladani& posli,
                       zaklad::Log& log = zaklad::chyby());

// The end instruction: says why, to the log and to the technician, stores the exit code
// (7 access lost, 5 the technician ended the support, 3 the customer ended it) and runs the end step.
void ukonciPokynem(std::string_view duvod, const PosliOvladani& posli, zaklad::Log& log = zaklad::chyby());

// The parent's request to end by signal (SIGTERM, its value the exit code asked for): from this
// call on the signal no longer ends the process at once; the request waits for
// cekejNaZadostOKonec. Called once, at the start.
void zachytavejZadostOKonec();
// Waits for that request: the exit code asked for (KonecBezDuvodu for a plain SIGTERM); none once
// `stop` was requested first.
std::optional<int> cekejNaZadostOKonec(std::stop_token stop);
// The request as an end line with that code would end the session (3, 5, 7); any other code: the
// parent stops, which the technician is told as well, and the exit code stays as it is.
void ukonciNaZadost(int kod, const PosliOvladani& posli, zaklad::Log& log = zaklad::chyby());

// The handlers the transmitter role installs. `nastavKolegy` stores the colleague count and tells
// the technician ("SN"); it gets the count capped to the range of an int.
struct ObsluhyPokynu {
  NaPravo naPravo;
  NaKonec naKonec;
  NaKolegy naKolegy;
};
ObsluhyPokynu obsluhyPokynuVysilace(PosliOvladani posli, std::function<void(int)> nastavKolegy,
                                    std::shared_ptr<obsluhaNahravani> nahravani, zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
