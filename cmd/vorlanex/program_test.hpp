// The command's tests: a run of `vorlanex` (testy::Program), the program as another user can start
// it (ProgramProUzivatele) and the receiver's window (testy::oknoPrijemce).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

using testy::Program;

using testy::oknoPrijemce;

// The program as another user (the console's, an ordinary one) can start it: a copy in a folder
// anyone may enter, since the build tree may sit in a home only its owner enters (Debian 12 makes new
// homes 0700).
struct ProgramProUzivatele {
  testy::DocasnaSlozka slozka;
  std::string cesta = slozka / "vorlanex";
  ProgramProUzivatele() {
    EXPECT_EQ(::chmod(slozka.cesta().c_str(), 0755), 0);
    std::filesystem::copy_file(VORLANEX, cesta);
    EXPECT_EQ(::chmod(cesta.c_str(), 0755), 0);
  }
};

}  // namespace
