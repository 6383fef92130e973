// The service's hand-over of a build to the swap watcher, as far as the application's "aktualizuj"
// needs it. The checks of the build (signature, test run) and the watcher belong to the update
// subsystem, which installs them as `Vymena`; until it does, no build is taken over.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "sprava/sprava.hpp"
#include "zaklad/chyba.hpp"

namespace sprava {

// "výměna sestavení není na téhle platformě hotová": no hand-over to a watcher is installed.
extern const zaklad::Chyba ChybaBezVymeny;

// One per service process: once a build was handed over, the service is on its way out and takes
// no other.
class Predani {
 public:
  // Verifies the build at `novaVerze` and starts the watcher; removes a build that fails its checks.
  using Vymena = std::function<zaklad::Vysledek<void>(const std::string& novaVerze)>;

  explicit Predani(Vymena vymena = {}) : vymena_(std::move(vymena)) {}

  // The application's build: refused after an earlier hand-over ("služba se už aktualizuje sama");
  // copied to "aktualizace/Vorlanex-nova-z-aplikace.exe" of `slozka` (a failure gives "nová verze
  // nejde převzít: %w") and handed over.
  zaklad::Vysledek<void> ZeSouboru(const PredanySoubor& soubor, const std::string& slozka);
  // Whether a build was handed over.
  bool Predana() const;

 private:
  Vymena vymena_;
  mutable std::mutex zamek_;
  bool predana_ = false;
};

}  // namespace sprava
