// A role of the program as a child process of a benchmark: its output in a file, its CPU so far
// from /proc, and at its end its CPU and peak memory from wait4.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace role {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;

inline std::string precti(const std::string& cesta) {
  std::ifstream f(cesta);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// CPU seconds a process has used so far (user + system), from /proc; 0 once it is gone.
inline double cpuProcesu(pid_t pid) {
  const std::string st = precti("/proc/" + std::to_string(pid) + "/stat");
  const auto z = st.rfind(')');
  if (z == std::string::npos) return 0;
  std::istringstream p(st.substr(z + 2));
  std::string pole;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && p >> pole; ++i) {
    if (i == 14) utime = std::atof(pole.c_str());
    if (i == 15) stime = std::atof(pole.c_str());
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's own resident memory now (anonymous pages: heap, stacks; not the shared libraries'
// pages, which come in as they are first used), MB ("self" for this one); 0 once it is gone.
inline double anonymniPametProcesu(const std::string& pid) {
  std::istringstream f(precti("/proc/" + pid + "/status"));
  for (std::string r; std::getline(f, r);)
    if (r.starts_with("RssAnon:")) return std::atof(r.c_str() + 8) / 1024.0;
  return 0;
}

// Descriptors a process holds open now ("self" for this one).
inline int popisovacuProcesu(const std::string& pid) {
  std::error_code e;
  int n = 0;
  for (std::filesystem::directory_iterator i("/proc/" + pid + "/fd", e), konec; !e && i != konec; i.increment(e)) ++n;
  return n;
}

// One role as a child process with its output in a file.
struct Role {
  std::string nazev;
  std::string log;
  pid_t pid = -1;
  int kod = -1;
  double cpu = 0;    // s
  double pamet = 0;  // MB, peak resident
  Hodiny::time_point start;
  double sekund = 0;

  bool spust(std::vector<std::string> argv, const std::string& displej) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view p(*e);
      if (p.starts_with("DISPLAY=") || p.starts_with("SEZNAMENI_KLIC=")) continue;
      env.emplace_back(p);
    }
    env.push_back("DISPLAY=" + displej);
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&akce, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&akce, 1, 2);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    for (auto& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    start = Hodiny::now();
    const bool ok = posix_spawn(&pid, a[0], &akce, nullptr, a.data(), e.data()) == 0;
    posix_spawn_file_actions_destroy(&akce);
    if (!ok) pid = -1;
    return ok;
  }
  bool bezi() {
    if (pid <= 0 || kod >= 0) return false;
    int st = 0;
    rusage r{};
    if (wait4(pid, &st, WNOHANG, &r) != pid) return true;
    kod = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
          static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    pamet = static_cast<double>(r.ru_maxrss) / 1024.0;
    sekund = std::chrono::duration<double>(Hodiny::now() - start).count();
    return false;
  }
  bool pockej(Hodiny::duration max) {
    const auto konec = Hodiny::now() + max;
    while (bezi()) {
      if (Hodiny::now() > konec) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  void zabij() {
    if (bezi()) {
      kill(pid, SIGKILL);
      pockej(10s);
    }
  }
  bool vypsal(const std::string& text) { return precti(log).find(text) != std::string::npos; }
  // CPU seconds so far (user + system) from /proc.
  double cpuTed() const { return cpuProcesu(pid); }
  double cpuOd = 0, cpuDo = 0;
};

}  // namespace role
