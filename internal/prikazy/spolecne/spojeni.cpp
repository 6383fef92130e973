#include "prikazy/spolecne/spojeni.hpp"

#include "adresa/adresa.hpp"

namespace prikazy {

prenos::NastaveniSpojeni nastaveniSpojeni(bool jenIPv4, bool jenRelay) {
  prenos::NastaveniSpojeni n = prenos::Vychozi();
  n.Stun = prenos::StunNasazeni(adresa::HodnotaNasazeni(adresa::PromennaStun));
  n.JenIPv4 = jenIPv4;
  n.JenRelay = jenRelay;
  return n;
}

}  // namespace prikazy
