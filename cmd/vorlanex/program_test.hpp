// The command's tests: a run of `vorlanex` (testy::Program) and the receiver's window (testy::oknoPrijemce).
#pragma once

#include <chrono>
#include <string>

#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

using testy::Program;

using testy::oknoPrijemce;

}  // namespace
