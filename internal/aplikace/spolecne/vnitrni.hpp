// Helpers shared by the controller's files.
#pragma once

#include <utility>

namespace aplikace {

// Calls a callback of the window table when it is set.
template <class F, class... A>
void zavolej(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

}  // namespace aplikace
