/*
 * Takes over at most one build per object: under one lock it copies the opened file, passes the
 * copy's path to the installed callback, and refuses further builds only once that callback
 * succeeds.
 */
#include "sprava/predani.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace sprava {

const zaklad::Chyba ChybaBezVymeny = zaklad::Chyba::pevna("výměna sestavení není na téhle platformě hotová");

zaklad::Vysledek<void> Predani::ZeSouboru(const PredanySoubor& soubor, const std::string& slozka) {
  // Held through the copy and the callback, so Predana() waits meanwhile and the callback must not
  // call it.
  std::lock_guard l(zamek_);
  if (predana_) return zaklad::selhani("služba se už aktualizuje sama");
  // Without a watcher to hand the build to, a copy would only lie there unchecked.
  if (!vymena_) return zaklad::selhani(ChybaBezVymeny);

  const std::filesystem::path aktualizace = std::filesystem::path(slozka) / "aktualizace";
  const std::string cil = aktualizace / "Vorlanex-nova-z-aplikace.exe";
  auto prevzeti = [&]() -> zaklad::Vysledek<void> {
    std::error_code e;
    // The error is not read: a missing parent makes the mkdir below fail, and that is reported.
    std::filesystem::create_directories(slozka, e);
    if (::mkdir(aktualizace.c_str(), 0700) != 0 && errno != EEXIST) {
      return zaklad::selhani(zaklad::chybaSystemu("složka " + aktualizace.string(), errno));
    }
    // The target is created exclusively, so a file already at `cil` fails the copy.
    return zkopiruj(soubor, cil);
  }();
  if (!prevzeti) {
    return zaklad::selhani(zaklad::obalf(prevzeti.error(), "nová verze nejde převzít: {}", prevzeti.error().text()));
  }
  zaklad::loguj("aktualizace: aplikace předala {}", soubor.Cesta);
  if (auto r = vymena_(cil); !r) return r;
  predana_ = true;
  return zaklad::ok();
}

bool Predani::Predana() const {
  std::lock_guard l(zamek_);
  return predana_;
}

}  // namespace sprava
