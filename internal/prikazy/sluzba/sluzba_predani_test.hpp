// Tests only: each test's hand-over starts as in a fresh process, which has started no watcher.
#pragma once

#include <mutex>

#include "prikazy/sluzba/sluzba_aktualizace.hpp"

namespace prikazy {

inline void zapomenPredani() {
  detail::Predani& p = detail::predani();
  std::lock_guard l(p.zamek);
  p.predana = false;
}

}  // namespace prikazy
