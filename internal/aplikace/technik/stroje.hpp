// The technician's machine list as the window shows it, its change fingerprint, and the text of a
// session's obstacles.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "okno/most/zaznamy.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace aplikace {

// "⚠ " and the obstacles' Czech texts joined by "; " (unknown keys as they came); empty for none.
std::string prekazkyProTechnika(const std::vector<std::string>& klice);

// One display row. `bezi`: this technician has a session tab with the machine; `probouzim`: the
// start of a wake-up under way (zero: none).
okno::Stroj radekStroje(const portal::Stroj& s, bool bezi, zaklad::Cas probouzim, zaklad::Cas ted);
// The rows in the portal's order; `probouzim` (may be empty) gives each machine's wake-up start.
std::vector<okno::Stroj> radkyStroju(const std::vector<portal::Stroj>& stroje, const std::set<std::int64_t>& bezici,
                                     zaklad::Cas ted,
                                     const std::function<zaklad::Cas(const portal::Stroj&)>& probouzim = {});

// FNV-1a over id, name, status text, customer, reachable and running of every row: a changed note
// or version alone is no change.
std::uint64_t otiskStroju(const std::vector<okno::Stroj>& radky);

// The fingerprints of what the window last got; overlapping loads compare and store in one step.
class Otisky {
 public:
  enum Slot { Stroje, Uvod, Pocet };
  // Whether `hodnota` differs from the slot's last one (stored when it does).
  bool zmenilSe(Slot slot, std::uint64_t hodnota);

 private:
  std::mutex zamekOtisku_;
  std::uint64_t otisky_[Pocet] = {};
  bool mam_[Pocet] = {};
};

}  // namespace aplikace
