// The recording-question role ("dotaz-nahravani"): started by a service session's transmitter as
// the user signed in at the console, it shows only the recording question and answers with its
// exit code (20 allowed, 21 refused, 22 allowed always and stored, 1 no answer, 2 bad flags). It
// opens no log, no lock and no marker; its messages go to standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// What the role needs of the window and the process.
struct OknoDotazu {
  std::function<void()> priprav;  // installs the window layer's window, before anything asks it
  std::function<void()> spust;    // runs the window on this thread until its loop ends
  // Ends the process with the code; the first call decides (the answer and the time-out may race).
  std::function<void(int)> ukonci;
  zaklad::Hodiny* hodiny = nullptr;
};

// The role; `argumenty` after the role word. Bad flags print the usage and give 2 at once;
// otherwise it returns only when `ukonci` does.
int dotazNaNahravani(const std::vector<std::string>& argumenty, OknoDotazu okno);

// Stores through the service that this machine's technicians may always record: the machine's
// rights and, when the customer's choice is saved, that choice too.
zaklad::Vysledek<void> ulozNahravaniVzdy();

}  // namespace aplikace
