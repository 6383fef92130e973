// Runs of other programs (system tools) under a time limit, always with an argument vector.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace zaklad {

// One run of a program under a time limit: standard output and error together.
struct Beh {
  bool vyprselo = false;  // killed at the limit
  int kod = -1;           // exit code; -1 when killed by a signal
  int signal = 0;
  std::string vystup;  // at most 64 KiB
};
// Starts `argv` (argv[0] a path, or a name looked up on PATH) in a process group of its own with no
// standard input; at `limit` the group is killed and its output taken for `dobeh` more. Fails only
// when the program could not be started.
Vysledek<Beh> spustSLimitem(const std::vector<std::string>& argv, Trvani limit, Trvani dobeh = std::chrono::seconds(1));

// This program's own file (the target of /proc/self/exe).
Vysledek<std::string> vlastniProgram();

// Why a run failed: "skončil s kódem N" / "ukončen signálem N"; nothing when it succeeded.
std::optional<Chyba> selhaniBehu(const Beh& b);

}  // namespace zaklad
