// The package's own helpers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/proces.hpp"

namespace aktualizace {

// Runs of other programs (zaklad/proces.hpp).
using zaklad::Beh;
using zaklad::selhaniBehu;
using zaklad::spustSLimitem;

}  // namespace aktualizace
