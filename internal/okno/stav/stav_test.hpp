// The fixture of this package's tests: a fresh window state on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "okno/stav/stav.hpp"

namespace okno {

struct SeStavem : ::testing::Test {
  zaklad::FalesneHodiny hodiny;
  std::unique_ptr<StavKresleni> s = std::make_unique<StavKresleni>(hodiny);
  void SetUp() override { s->kresleniPripojOkno(1); }
};

}  // namespace okno
