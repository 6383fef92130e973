// The recording's handlers of the window's actions (the window's callback table, obsluha.cpp,
// calls them), each on a task of its own.
#pragma once

namespace aplikace {

struct Aplikace;

// nahravani_relace.cpp: the session bar's recording toggle and a machine's automatic recording
void prepniNahravani(Aplikace& a);
void nastavAutomatickeNahravani(Aplikace& a, int stroj, bool zapnout);

}  // namespace aplikace
