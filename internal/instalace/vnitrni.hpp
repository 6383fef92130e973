// The package's own helpers.
#pragma once

#include <string_view>

#include "zaklad/chyba.hpp"

namespace instalace {

// A text that may go into a .desktop file: valid UTF-8, no control characters.
zaklad::Vysledek<void> overText(std::string_view text);
// A path that may go into a .desktop file or a firewall rule: absolute, valid UTF-8, no control
// characters.
zaklad::Vysledek<void> overCestu(std::string_view cesta);

}  // namespace instalace
