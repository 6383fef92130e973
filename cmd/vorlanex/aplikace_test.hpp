// The graphical application for a test: the real start (aplikace::Spust) with the shell's main
// window, in the test's process, and a run of this test program again as a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "aplikace/start.hpp"
#include "okno/most/nativni.hpp"
#include "okno/skorapka/spust.hpp"
#include "portal/stav.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/xvfb.hpp"

namespace {

using zkousky::obsahSouboru;

// The application on `displej` with the profile `profil` (the caller's runtime folder, its own
// hand-off off). Its log takes the process's descriptors 1 and 2 while it runs, so what the test
// prints then lands in "aplikace.log" of the profile; `zavri` gives them back and, after a failure,
// prints that log.
class AplikaceVProcesu {
 public:
  AplikaceVProcesu(std::string displej, std::string profil) : displej_(std::move(displej)), profil_(std::move(profil)) {
    std::filesystem::create_directories(profil_);
    portal::NastavSlozkuTokenu(profil_);
  }
  ~AplikaceVProcesu() {
    zavri();
    portal::NastavSlozkuTokenu({});
  }
  AplikaceVProcesu(const AplikaceVProcesu&) = delete;
  AplikaceVProcesu& operator=(const AplikaceVProcesu&) = delete;

  // Returns once the start installed its window (the window itself comes a moment later).
  void spust(const std::string& portal) {
    out_ = ::dup(1);
    err_ = ::dup(2);
    vlakno_ = std::thread([this, portal] {
      vysledek_ = aplikace::Spust({"-portal", portal, "-profil", profil_},
                                  {.spust = [this](const std::vector<std::string>&,
                                                   const std::string&) { return hlavni->spust({.predani = false}); },
                                   .predej = nullptr,
                                   .priprav =
                                       [this](const std::string&) {
                                         hlavni = std::make_shared<okno::OknoAplikace>("");
                                         okno::NastavNativniOkno(hlavni);
                                         pripraveno_ = true;
                                       }});
    });
    if (!testy::pockej([&] { return pripraveno_.load(); })) ADD_FAILURE() << "aplikace nepřipravila okno";
  }
  bool spustena() const { return out_ >= 0; }
  // The main window closed as a user closes it; the start's result once it returned.
  int zavri() {
    if (hlavni && hlavni->existuje()) testy::zavriOkno(displej_, hlavni->popisovac());
    if (vlakno_.joinable()) vlakno_.join();
    okno::NastavNativniOkno(nullptr);
    if (out_ >= 0) {
      ::dup2(out_, 1);
      ::dup2(err_, 2);
      ::close(out_);
      ::close(err_);
      out_ = err_ = -1;
      if (::testing::Test::HasFailure()) std::cerr << "aplikace.log:\n" << log();
    }
    return vysledek_;
  }
  std::string log() const { return obsahSouboru(std::filesystem::path(profil_) / "aplikace.log"); }

  std::shared_ptr<okno::OknoAplikace> hlavni;

 private:
  std::string displej_, profil_;
  std::atomic<bool> pripraveno_{false};
  std::thread vlakno_;
  int vysledek_ = -1;
  int out_ = -1, err_ = -1;
};

// This test program started again with only the running test (the environment the test set picks
// what the new process does).
inline pid_t tentoTestZnovu() {
  const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
  return testy::spustNaPozadi(
      {"/proc/self/exe", "--gtest_filter=" + std::string(t->test_suite_name()) + "." + t->name()});
}

// The id of the window a run of this test program wrote into file `soubor`, once it is there; 0
// when it is not by `max`.
inline unsigned long pockejNaOkno(const std::string& soubor, std::chrono::milliseconds max) {
  unsigned long okno = 0;
  const bool prislo = testy::pockej(
      [&] {
        std::istringstream(obsahSouboru(soubor)) >> okno;
        return okno != 0;
      },
      max);
  return prislo ? okno : 0;
}

// Process `pid`'s state letter and parent, from /proc (none once it is gone).
struct StavProcesu {
  char stav = 0;
  pid_t rodic = 0;
};
inline std::optional<StavProcesu> stavProcesu(pid_t pid) {
  const std::string stat = obsahSouboru("/proc/" + std::to_string(pid) + "/stat");
  const auto z = stat.rfind(')');  // the name may hold anything, the fields follow its last ')'
  if (z == std::string::npos) return std::nullopt;
  std::istringstream zbytek(stat.substr(z + 1));
  StavProcesu p;
  if (!(zbytek >> p.stav >> p.rodic)) return std::nullopt;
  return p;
}

// Whether process `pid` runs (a zombie nobody reaped has ended).
inline bool bezi(pid_t pid) {
  const auto p = stavProcesu(pid);
  return p && p->stav != 'Z';
}

// The wait status of child `pid` once it ended; killed after `max`, then nothing.
inline std::optional<int> konecProcesu(pid_t pid, std::chrono::milliseconds max) {
  int stav = 0;
  if (testy::pockej([&] { return ::waitpid(pid, &stav, WNOHANG) == pid; }, max, std::chrono::milliseconds(20))) {
    return stav;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &stav, 0);
  return std::nullopt;
}

}  // namespace
