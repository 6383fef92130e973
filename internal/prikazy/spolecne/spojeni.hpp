// The peer-connection settings both roles build the same way.
#pragma once

#include "prenos/spojeni.hpp"

namespace prikazy {

// The deployment's STUN servers (VORLANEX_STUN from the environment or the deployment file, else
// the build's) and the relay servers of the environment, with the role's
// IPv4-only and relay-only switches (-jen-ipv4, -jen-relay).
prenos::NastaveniSpojeni nastaveniSpojeni(bool jenIPv4, bool jenRelay);

}  // namespace prikazy
