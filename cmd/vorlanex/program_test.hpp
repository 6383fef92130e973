// The command's tests: a run of `vorlanex` (testy::Program) and the receiver's window.
#pragma once

#include <chrono>
#include <string>

#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

using testy::Program;

// The id of the receiver's window on `displej` as xdotool writes it, once the window has its name
// (a moment after its first picture; live figures follow the name); empty after 20 s without it.
inline std::string oknoPrijemce(const std::string& displej) {
  std::string id;
  const bool nalezeno = testy::pockej(
      [&] {
        id.clear();
        return testy::spustNaDispleji(displej, {"xdotool", "search", "--name", "^Vzdálená plocha"}, &id) == 0;
      },
      20s, 200ms);
  return nalezeno ? id.substr(0, id.find('\n')) : std::string();
}

}  // namespace
