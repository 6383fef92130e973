// The firewall rules that let technicians' connections in: one inbound allow rule per protocol for
// the installed program, in an nftables table of our own ("inet vorlanex", chain "prichozi"). nft
// cannot tell programs apart, so each rule carries its name and the program path in its comment;
// that is what "a rule of this name" and "a rule of this program" mean here. Edits of all processes
// (installation, repair, the service's start) run under one host-wide lock.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace instalace {

inline constexpr const char* PravidloTcp = "Vorlanex";
inline constexpr const char* PravidloUdp = "Vorlanex (UDP)";
inline constexpr const char* PopisPravidel =
    "Vzdálená pomoc Vorlanex – příchozí spojení pro techniky (zakládá instalace).";
inline constexpr const char* TabulkaBrany = "vorlanex";
inline constexpr const char* RetezBrany = "prichozi";

// One run of the firewall tool: its trimmed combined output and why it failed (nothing: success).
struct Prikaz {
  std::string vystup;
  std::optional<zaklad::Chyba> chyba;
};

// Where the edits go. The defaults are the machine's: nft on PATH with a 30 s limit, the lock file
// /run/lock/cz.morvak.vorlanex.brana waited for at most 10 s, the process log.
struct Brana {
  std::function<Prikaz(const std::vector<std::string>&)> spust;
  std::string zamek;
  zaklad::Trvani cekaniNaZamek;
  zaklad::Log* log;
};
Brana vychoziBrana();

// Writes both rules (TCP first) for the program, repairing duplicates a race left; failures are
// only logged, an installation never stops for them.
void ZapisPravidlaBrany(const std::string& program, std::source_location volal = std::source_location::current());
void ZapisPravidlaBrany(const Brana& b, const std::string& program,
                        std::source_location volal = std::source_location::current());
// Deletes the rules of both names that were written for this program; other programs' rules stay.
void SmazPravidlaBrany(const std::string& program);
void SmazPravidlaBrany(const Brana& b, const std::string& program);

// How many rules of the name the chain holds (0 when the table or chain does not exist).
int pocetExistujicich(const Brana& b, const std::string& jmeno);

}  // namespace instalace
