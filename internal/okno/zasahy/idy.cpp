#include "okno/zasahy/idy.hpp"

#include <algorithm>

namespace okno::idy {

std::vector<std::pair<std::size_t, std::size_t>> prekryvy(std::span<const Polozka> tabulka) {
  std::vector<std::pair<std::size_t, std::size_t>> vysledek;
  for (std::size_t i = 0; i < tabulka.size(); ++i) {
    const Rozsah& a = tabulka[i].r;
    if (a.pocet < 1 || a.od < 1 || a.posledni() > Nejvyssi) vysledek.emplace_back(i, i);
    for (std::size_t j = i + 1; j < tabulka.size(); ++j) {
      const Rozsah& b = tabulka[j].r;
      if (std::max(a.od, b.od) <= std::min(a.posledni(), b.posledni())) vysledek.emplace_back(i, j);
    }
  }
  return vysledek;
}

}  // namespace okno::idy
