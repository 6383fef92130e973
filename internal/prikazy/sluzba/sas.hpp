// What the background service sets up on the machine for the sessions it runs. Machine policies
// have no counterpart on this platform; they are kept in a store of our own in the machine data
// folder ("zasady.json": one JSON object of DWORD values by name). The service alone switches them.
#pragma once

#include <string>

#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// The file of the machine policies in the machine data folder.
inline constexpr const char* SouborZasad = "zasady.json";
// What the policy was before the service first changed it.
inline constexpr const char* SouborSAS = "sas.json";
// The policy that lets services send Ctrl+Alt+Del (bit 0).
inline constexpr const char* ZasadaSAS = "SoftwareSASGeneration";

// Sets bit 0 of the SAS policy, first saving what was there (once: "sas.json" is never overwritten).
zaklad::Vysledek<void> ZajistiSAS(const std::string& slozka);
// Puts the saved policy back (or removes it when it did not exist) and forgets the saved state;
// nothing when nothing was saved.
zaklad::Vysledek<void> VratSAS(const std::string& slozka);

// ZajistiSAS for the service's machine loop: says what happened in the log (nothing for an empty
// folder).
void zajistiSAS(const std::string& slozka, zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
