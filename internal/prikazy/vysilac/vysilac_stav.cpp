/*
 * Builds the process's single quality state on first use, thread-safe by language rule.
 */
#include "prikazy/vysilac/vysilac_stav.hpp"

namespace prikazy {

StavKvalityVysilace& kvalitaVysilace() {
  static StavKvalityVysilace s;
  return s;
}

}  // namespace prikazy
