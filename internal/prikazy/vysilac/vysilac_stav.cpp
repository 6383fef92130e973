#include "prikazy/vysilac/vysilac_stav.hpp"

namespace prikazy {

void StavKvalityVysilace::vynuluj() {
  Rung = 0;
  Kbitu = 0;
  Sirka = 0;
  TelemetrieVidena = false;
  Odezva = 0;
  Ztrata = 0;
  ObrazPozastaven = false;
}

StavKvalityVysilace& kvalitaVysilace() {
  static StavKvalityVysilace s;
  return s;
}

}  // namespace prikazy
