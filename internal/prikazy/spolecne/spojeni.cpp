#include "prikazy/spolecne/spojeni.hpp"

#include <fmt/ranges.h>

#include "adresa/adresa.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

prenos::NastaveniSpojeni nastaveniSpojeni(bool jenIPv4, bool jenRelay) {
  prenos::NastaveniSpojeni n = prenos::Vychozi();
  const auto stun = adresa::HodnotaNasazeniSeZdrojem(adresa::PromennaStun);
  n.Stun = prenos::StunNasazeni(stun.text);
  // An administrator's mistyped server would otherwise be missing without a word.
  if (const auto vynechane = prenos::VynechaneStun(stun.text); !vynechane.empty())
    zaklad::loguj("⚠ {}: vynechané adresy STUN: {}", stun.zdroj, fmt::join(vynechane, "; "));
  n.JenIPv4 = jenIPv4;
  n.JenRelay = jenRelay;
  return n;
}

}  // namespace prikazy
