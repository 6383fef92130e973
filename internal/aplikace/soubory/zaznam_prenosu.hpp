// The portal's log of the file panel's transfers: every transfer the panel runs ends in one record
// of the session's log (which way, name, size, and whether it finished, was cancelled or failed).
// Records are kept by the transfer: by its id once the file layer knows it (a paused transfer goes
// on under a new number and the same id, and its one record keeps its direction), before that by
// the number every progress report carries (prikazy::CisloPrenosu). So a late report of one
// transfer never closes another one's record, and no number whose record was sent sends a second
// one. A report without a number (0) is nobody's transfer and opens or closes no record.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace aplikace {

struct Aplikace;

// The log's state (a member of the technician's record): the open records by the transfer's id
// (or "#" and its number while the id is not known) and the numbers already sent, under `zamek`.
struct EvidencePrenosu {
  struct Otevreny {
    std::string smer;  // "dolu", "nahoru"; empty when neither the start nor the id was seen
    std::string jmeno;
    std::uint64_t velikost = 0;     // 0 while unknown
    std::set<std::uint64_t> cisla;  // the numbers it ran under
  };
  std::mutex zamek;
  std::map<std::string, Otevreny> otevrene;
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

// A paused or interrupted transfer (its id) is discarded: it ends cancelled, with its open record
// when this run has one, else as its record on disk says (one of an earlier run, never logged).
void evidujZahozeni(Aplikace& a, const std::string& id, const std::string& jmeno, bool nahoru, std::uint64_t velikost,
                    const std::string& text);

// "hotovo", "zruseno", "selhalo", or none for a pause.
std::optional<std::string> vysledekPrenosu(bool hotovo, std::uint8_t druh);

}  // namespace aplikace
