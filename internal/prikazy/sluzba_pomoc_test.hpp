// Helpers of the service's tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zaklad/cas.hpp"

namespace sluzba_test {

// Whether any of the log lines holds `kus`.
inline bool obsahuje(const std::vector<std::string>& radky, std::string_view kus) {
  return std::ranges::any_of(radky, [&](const std::string& r) { return r.find(kus) != std::string::npos; });
}

// Waits (really) until `podminka` holds, up to `max`.
template <class F>
bool dockej(F podminka, zaklad::Trvani max = std::chrono::seconds(15)) {
  const auto konec = std::chrono::steady_clock::now() + max;
  while (!podminka()) {
    if (std::chrono::steady_clock::now() > konec) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace sluzba_test
