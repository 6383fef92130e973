// Permanent access on the customer's side: switching it on and off through the service and the
// choice of extra rights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portal/zaznamy.hpp"

namespace aplikace {

struct Aplikace;

// The choice of the rights screen: bit i of `maska` grants the i-th right of `prava` (none from 64 on).
portal::Prava volbaPristupu(const std::vector<portal::Pravo>& prava, std::uint64_t maska);
// "Technik smí soubory, restart" or "Technik nesmí nic navíc": the rights both on and applicable.
std::string souhrnPristupu(const std::vector<portal::Pravo>& prava);

void zapniPristupSVolbou(Aplikace& a, std::uint64_t maska);
// The rights that belong to a pairing that has just happened.
void poSparovani(Aplikace& a);
// Stores the machine's rights through the service when paired (the filled-in flag is not used).
void zapisPristup(Aplikace& a, bool vyplnena, const portal::Prava& prava);
void vypniTrvaly(Aplikace& a);

}  // namespace aplikace
