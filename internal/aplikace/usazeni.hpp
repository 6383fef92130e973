// The installation of this platform wired into the application.
#pragma once

namespace aplikace {

// Sets the installer, the hooks of usazeni.hpp and the service set-up to this platform's
// installation for all users; the program calls it once at start.
void zapojInstalaci();

}  // namespace aplikace
