// Helpers of the service's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "prikazy/sluzba/sluzba.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/signal.hpp"

namespace sluzba_test {

// Whether any of the log lines holds `kus`.
inline bool obsahuje(const std::vector<std::string>& radky, std::string_view kus) {
  return std::ranges::any_of(radky, [&](const std::string& r) { return r.find(kus) != std::string::npos; });
}

// The service's work on a thread of its own, stopped at the end of the scope (or by zastav); what
// it logged is shown when the test failed.
class BeziciSluzba {
 public:
  BeziciSluzba(prikazy::parametrySluzby p, prikazy::MistaSluzby mista, testy::ZachytLogu& log)
      : log_(log),
        vlakno_([this, p = std::move(p), mista = std::move(mista)] { prikazy::praceSluzby(p, konec_, mista); }) {}
  ~BeziciSluzba() {
    zastav();
    if (::testing::Test::HasFailure()) {
      for (const auto& r : log_.radky()) std::fputs(r.c_str(), stdout);
    }
  }
  BeziciSluzba(const BeziciSluzba&) = delete;
  BeziciSluzba& operator=(const BeziciSluzba&) = delete;

  void zastav() {
    konec_.zavri();
    if (vlakno_.joinable()) vlakno_.join();
  }

 private:
  zaklad::Signal konec_;
  testy::ZachytLogu& log_;
  std::thread vlakno_;
};

}  // namespace sluzba_test
