// The fixture of this package's tests: a fresh window state on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "okno/stav/stav.hpp"

namespace okno {

struct SeStavem : ::testing::Test {
  zaklad::FalesneHodiny hodiny;
  std::unique_ptr<StavKresleni> s = std::make_unique<StavKresleni>(hodiny);
  void SetUp() override { s->kresleniPripojOkno(1); }
};

// Rectangles compared and printed by the tests of the painters and the hit table.
inline bool operator==(const Obdelnik& a, const Obdelnik& b) {
  return a.vlevo == b.vlevo && a.nahore == b.nahore && a.vpravo == b.vpravo && a.dole == b.dole;
}
inline std::ostream& operator<<(std::ostream& o, const Obdelnik& r) {
  return o << "{" << r.vlevo << ", " << r.nahore << ", " << r.vpravo << ", " << r.dole << "}";
}

}  // namespace okno
