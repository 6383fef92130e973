// The firewall rules an older version's installation wrote: one inbound allow rule per protocol in
// an nftables table of its own ("inet vorlanex", chain "prichozi"), each named with the program path
// in its comment. This version writes none; the uninstallation still deletes those of its program, and
// the table once none of ours is left. Edits of all processes run under one host-wide lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace instalace {

inline constexpr const char* PravidloTcp = "Vorlanex";
inline constexpr const char* PravidloUdp = "Vorlanex (UDP)";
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

// Deletes the rules of both names that were written for this program; other programs' rules stay.
void SmazPravidlaBrany(const std::string& program);
void SmazPravidlaBrany(const Brana& b, const std::string& program);

}  // namespace instalace
