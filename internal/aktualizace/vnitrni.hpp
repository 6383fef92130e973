// The package's own helpers.
#pragma once

#include <cstddef>
#include <functional>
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

// Lower-case hexadecimal digits of a digest.
std::string hex(const unsigned char* d, unsigned n);
// Reads the whole file at `cesta`, each piece to `kus`; the open or read error.
zaklad::Vysledek<void> ctiPoKusech(const std::string& cesta, const std::function<void(const char*, std::size_t)>& kus);
// The SHA-256 (hex) of a file.
zaklad::Vysledek<std::string> SoucetSouboru(const std::string& cesta);

}  // namespace aktualizace
