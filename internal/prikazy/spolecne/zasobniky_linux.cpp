// The stacks of all threads: each thread is asked by a signal to take its own backtrace.
#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "prikazy/spolecne/diagnostika.hpp"
#include "zaklad/utf8.hpp"

namespace prikazy {

namespace {

constexpr int hloubka = 64;

// What the asked thread fills in; `cil` names it, so a late answer of another thread is ignored.
struct Zadost {
  std::atomic<pid_t> cil{0};
  std::atomic<int> ramcu{-1};
  void* ramce[hloubka];
};
Zadost zadost;

pid_t tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void obsluha(int) {
  const int chyba = errno;
  if (zadost.cil.load() == tid()) {
    const int n = ::backtrace(zadost.ramce, hloubka);
    zadost.ramcu.store(n);
  }
  errno = chyba;
}

// A real-time signal of our own; the handler stays for good, so an answer that comes late
// never meets the default action (which would end the process).
int signalZasobniku() {
  static const int sig = [] {
    const int s = SIGRTMIN + 7;
    struct sigaction sa {};
    sa.sa_handler = obsluha;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(s, &sa, nullptr);
    return s;
  }();
  return sig;
}

std::string jmenoVlakna(pid_t t) {
  std::ifstream f("/proc/self/task/" + std::to_string(t) + "/comm");
  std::string jmeno;
  std::getline(f, jmeno);
  return jmeno;
}

// "program(_ZN…+0x1a) [0x…]" with the C++ name readable.
std::string ramec(const char* s) {
  std::string r(s);
  const std::size_t od = r.find('('), po = r.find('+', od == std::string::npos ? 0 : od);
  if (od == std::string::npos || po == std::string::npos || po <= od + 1) return r;
  int stav = 0;
  std::unique_ptr<char, decltype(&std::free)> jmeno(
      abi::__cxa_demangle(r.substr(od + 1, po - od - 1).c_str(), nullptr, nullptr, &stav), &std::free);
  if (stav != 0 || !jmeno) return r;
  return r.substr(0, od + 1) + jmeno.get() + r.substr(po);
}

std::vector<pid_t> vlakna() {
  std::vector<pid_t> out;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d)) {
      if (const int t = std::atoi(e->d_name); t > 0) out.push_back(t);
    }
    ::closedir(d);
  }
  return out;
}

}  // namespace

std::string zasobnikyVlaken(std::size_t strop) {
  static std::mutex jeden;
  std::lock_guard l(jeden);
  const int sig = signalZasobniku();
  {
    // The first backtrace loads the unwinder: never inside a signal handler.
    void* p[1];
    ::backtrace(p, 1);
  }
  std::string out;
  const pid_t ja = tid();
  for (const pid_t t : vlakna()) {
    if (out.size() >= strop) break;
    std::vector<void*> ramce(hloubka);
    int n = -1;
    if (t == ja) {
      n = ::backtrace(ramce.data(), hloubka);
    } else {
      zadost.ramcu.store(-1);
      zadost.cil.store(t);
      if (::syscall(SYS_tgkill, ::getpid(), t, sig) == 0) {
        const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while ((n = zadost.ramcu.load()) < 0 && std::chrono::steady_clock::now() < konec)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      zadost.cil.store(0);
      if (n > 0) std::copy(zadost.ramce, zadost.ramce + n, ramce.begin());
    }
    out += fmt::format("vlákno {} ({}):\n", t, jmenoVlakna(t));
    if (n <= 0) {
      out += "  (zásobník se nepodařilo získat)\n";
      continue;
    }
    std::unique_ptr<char*, decltype(&std::free)> texty(::backtrace_symbols(ramce.data(), n), &std::free);
    for (int i = 0; i < n; ++i) out += "  " + (texty ? ramec(texty.get()[i]) : fmt::format("{}", ramce[i])) + "\n";
    out += "\n";
  }
  if (out.size() > strop) out.resize(zaklad::orizniNaHraniciZnaku(out, strop).size());
  return out;
}

}  // namespace prikazy
