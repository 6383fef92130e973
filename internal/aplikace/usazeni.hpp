// The installation of this platform wired into the application.
#pragma once

#include <string>
#include <vector>

namespace aplikace {

// Sets the installer, the hooks of usazeni.hpp and the service set-up to this platform's
// installation for all users; the program calls it once at start.
void zapojInstalaci();

// Started from the former per-user install folder while the program is installed for all users:
// takes the old installation off (its start at logon becomes the user's entry for the installed
// program) and starts the installed copy detached with `argumenty`. True when that copy runs, so
// this start ends; every failure only warns on standard error and leaves this start running.
bool prejdiNaInstalaciProVsechny(const std::vector<std::string>& argumenty);

}  // namespace aplikace
