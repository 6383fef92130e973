// A program the tests run as its user would: its own environment, standard output and error in
// files, standard input and descriptor 3 as pipes the test writes to.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testy/xvfb.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string precti(const std::string& cesta) {
  std::ifstream f(cesta);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// One run. The test's own settings that would steer it (VORLANEX_ variables, the signalling key,
// the display) are left out of its environment; `prostredi` adds its own, replacing the test's.
class Program {
 public:
  Program(std::vector<std::string> argv, std::vector<std::string> prostredi) {
    static int cislo = 0;
    const std::string zaklad =
        ::testing::TempDir() + "vorlanex-" + std::to_string(getpid()) + "-" + std::to_string(++cislo);
    vystup_ = zaklad + ".out";
    chyby_ = zaklad + ".err";
    std::vector<std::string> env;
    auto vlastni = [&](std::string_view p) {
      for (const auto& v : prostredi) {
        if (p.substr(0, p.find('=') + 1) == std::string_view(v).substr(0, v.find('=') + 1)) return true;
      }
      return false;
    };
    for (char** e = environ; *e; ++e) {
      const std::string_view p(*e);
      if (p.starts_with("VORLANEX_") || p.starts_with("SEZNAMENI_KLIC=") || p.starts_with("DISPLAY=") || vlastni(p)) {
        continue;
      }
      env.emplace_back(p);
    }
    env.insert(env.end(), prostredi.begin(), prostredi.end());
    int vstup[2], povely[2];
    if (pipe2(vstup, O_CLOEXEC) != 0 || pipe2(povely, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_adddup2(&akce, vstup[0], 0);
    posix_spawn_file_actions_addopen(&akce, 1, vystup_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&akce, 2, chyby_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&akce, povely[0], 3);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    for (auto& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    if (posix_spawn(&pid_, a[0], &akce, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&akce);
    close(vstup[0]);
    close(povely[0]);
    vstup_ = vstup[1];
    povely_ = povely[1];
  }
  ~Program() {
    zabij();
    if (vstup_ >= 0) close(vstup_);
    if (povely_ >= 0) close(povely_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit code, or -1 when the program still runs after `max`.
  int pockej(std::chrono::milliseconds max = 60s) {
    const auto konec = std::chrono::steady_clock::now() + max;
    while (kod_ < 0 && pid_ > 0) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        kod_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      if (std::chrono::steady_clock::now() > konec) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return kod_;
  }
  void zabij() {
    if (pid_ > 0 && kod_ < 0) {
      kill(pid_, SIGKILL);
      pockej();
    }
  }
  // Waits until the standard output (or error) holds `text`.
  bool vypise(const std::string& text, std::chrono::milliseconds max = 30s, bool naChyby = false) {
    const auto konec = std::chrono::steady_clock::now() + max;
    for (;;) {
      if ((naChyby ? chyby() : vystup()).find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > konec || pockej(0ms) >= 0) {
        return (naChyby ? chyby() : vystup()).find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  // Stops it where it stands: its sockets stay open but nothing answers any more.
  void zastav() {
    if (pid_ > 0 && kod_ < 0) kill(pid_, SIGSTOP);
  }
  void napis(std::string_view radek) { (void)!write(vstup_, radek.data(), radek.size()); }
  void povel(std::string_view radek) { (void)!write(povely_, radek.data(), radek.size()); }

  std::string vystup() const { return precti(vystup_); }
  std::string chyby() const { return precti(chyby_); }
  std::string oba() const { return "--- stdout\n" + vystup() + "--- stderr\n" + chyby(); }

 private:
  pid_t pid_ = -1;
  int kod_ = -1;
  int vstup_ = -1, povely_ = -1;
  std::string vystup_, chyby_;
};

// The id of the receiver's window on `displej` as xdotool writes it, once the window has its name
// (a moment after its first picture; live figures follow the name); empty after 20 s without it.
inline std::string oknoPrijemce(const std::string& displej) {
  for (const auto konec = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < konec;
       std::this_thread::sleep_for(200ms)) {
    std::string id;
    if (testy::spustNaDispleji(displej, {"xdotool", "search", "--name", "^Vzdálená plocha"}, &id) == 0) {
      return id.substr(0, id.find('\n'));
    }
  }
  return {};
}

}  // namespace
