// What the package's tests share.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"

namespace prenos::zkousky {

// Bytes written as numbers.
inline zaklad::Bajty b(std::initializer_list<int> v) {
  zaklad::Bajty r;
  for (int x : v) r.push_back(static_cast<std::uint8_t>(x));
  return r;
}

// A moment far enough from the clock's zero that nothing before it is "never".
inline const zaklad::Okamzik T0 = zaklad::Okamzik{} + std::chrono::hours(1000);

}  // namespace prenos::zkousky
