// What the benchmark programs share: wall time in ms, the process's CPU time and memory, and the
// value of a "--name N" argument.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace mereni {

using Hodiny = std::chrono::steady_clock;

inline double ms(Hodiny::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// kB of a line of /proc/self/status ("VmRSS", "VmHWM").
inline long statusKb(std::string_view klic) {
  std::ifstream f("/proc/self/status");
  for (std::string radek; std::getline(f, radek);)
    if (radek.starts_with(klic) && radek.size() > klic.size() && radek[klic.size()] == ':')
      return std::strtol(radek.c_str() + klic.size() + 1, nullptr, 10);
  return -1;
}

// The peak resident size starts again from the current one.
inline void vynulujSpicku() { std::ofstream("/proc/self/clear_refs") << "5"; }

// User + system time of this process so far, s.
inline double cpuS() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(r.ru_utime) + s(r.ru_stime);
}

inline long argument(int argc, char** argv, std::string_view jmeno, long vychozi) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == jmeno) return std::strtol(argv[i + 1], nullptr, 10);
  return vychozi;
}

}  // namespace mereni
