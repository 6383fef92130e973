// The portal's log of the file panel's transfers: every transfer the panel runs ends in one record
// of the session's log (which way, name, size, and whether it finished, was cancelled or failed).
// Records are kept by the transfer's number (prikazy::CisloPrenosu, carried by every progress
// report), so a late report of one transfer never closes another one's record; a transfer whose
// record was sent sends no second one. A report without a number (0) is nobody's transfer and
// opens or closes no record.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace aplikace {

struct Aplikace;

// The log's state (a member of the technician's record): the open records by the transfer's number
// and the numbers already sent, under `zamek`.
struct EvidencePrenosu {
  struct Otevreny {
    std::string smer;  // "dolu", "nahoru"; empty when the start was not seen
    std::string jmeno;
    std::uint64_t velikost = 0;  // 0 while unknown
  };
  std::mutex zamek;
  std::map<std::uint64_t, Otevreny> otevrene;
  std::set<std::uint64_t> odeslane;
};

// A queued transfer starts: `stahovani` is a download to this computer.
void evidujZacatek(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, bool stahovani);
// A progress report carried the total size (0 changes nothing).
void evidujVelikost(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, std::uint64_t celkem);
// A transfer ended: `druh` is the report's kind (3 cancelled, 4 failed; any other without `hotovo`
// is a pause and keeps the record open), `text` its last status or error. The record goes to the
// portal on a task of its own.
void evidujKonec(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, bool hotovo, std::uint8_t druh,
                 const std::string& text);

// "hotovo", "zruseno", "selhalo", or none for a pause.
std::optional<std::string> vysledekPrenosu(bool hotovo, std::uint8_t druh);

}  // namespace aplikace
