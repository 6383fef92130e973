// The machine's service as a child of a benchmark: `vorlanex sluzba` in console mode (the
// transmitter goes to the customer's display as root, without logind), its merged output stamped
// line by line, its children (the transmitters it started) read from /proc; and the machine it
// serves, in the portal and signalling stand-in.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "portal/stav.hpp"
#include "testy/signalizace.hpp"

extern char** environ;

namespace role {

// Lines of one source, each stamped as it came.
class Radky {
 public:
  using Hodiny = std::chrono::steady_clock;
  void pridej(std::string_view text) {
    const auto ted = Hodiny::now();
    std::lock_guard l(m_);
    for (std::size_t od = 0; od <= text.size();) {
      const std::size_t lf = std::min(text.find('\n', od), text.size());
      if (lf > od) radky_.push_back({ted, std::string(text.substr(od, lf - od))});
      od = lf + 1;
    }
  }
  // When the first line holding `kus` came; the epoch when none did.
  Hodiny::time_point kdy(std::string_view kus) const {
    std::lock_guard l(m_);
    for (const auto& [t, r] : radky_)
      if (r.find(kus) != std::string::npos) return t;
    return {};
  }
  std::string vse() const {
    std::lock_guard l(m_);
    std::string s;
    for (const auto& [t, r] : radky_) s += r + "\n";
    return s;
  }
  // The first line holding `kus`, or empty.
  std::string radek(std::string_view kus) const {
    std::lock_guard l(m_);
    for (const auto& [t, r] : radky_)
      if (r.find(kus) != std::string::npos) return r;
    return {};
  }
  void vynuluj() {
    std::lock_guard l(m_);
    radky_.clear();
  }

 private:
  mutable std::mutex m_;
  std::vector<std::pair<Hodiny::time_point, std::string>> radky_;
};

// The machine the service serves: the portal and signalling stand-in grants the rights and answers
// every other call, and `data` (made here) holds the machine's identity (u1, key k1). False, with
// the reason printed, when the identity could not be written.
inline bool pripravStroj(testy::SignalizacniSluzba& sig, const std::string& data) {
  using P = testy::SignalizacniSluzba::Porucha;
  sig.pridejPoruchu(
      P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(R"({"povoleno":true,"prava":{"smi_soubory":true}})")});
  sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});
  ::mkdir(data.c_str(), 0700);
  if (auto u = portal::UlozTotoznost(data, "u1", "Stroj", "k1"); !u) {
    fmt::print(stderr, "✗ totožnost stroje: {}\n", u.error().text());
    return false;
  }
  return true;
}

// The machine's service as a child: its merged output stamped line by line.
struct Sluzba {
  pid_t pid = -1;
  Radky radky;
  std::jthread cteni;

  // `displej`: the customer's console display; `adresa`: the signalling service; `data`: the folder
  // with the machine's identity.
  bool spust(const std::string& vorlanex, const std::string& displej, const std::string& adresa,
             const std::string& data) {
    int roura[2];
    if (::pipe2(roura, O_CLOEXEC) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view p(*e);
      if (p.starts_with("DISPLAY=") || p.starts_with("SEZNAMENI_KLIC=") || p.starts_with("VORLANEX_")) continue;
      env.emplace_back(p);
    }
    // Console mode: the transmitter goes to the customer's display as root, without logind.
    env.insert(env.end(),
               {"VORLANEX_KONZOLE_RELACE=c1", "VORLANEX_KONZOLE_UZIVATEL=root", "VORLANEX_KONZOLE_DISPLEJ=" + displej});
    std::vector<std::string> argv{vorlanex, "sluzba", "-sluzba", adresa, "-totoznost", data};
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&akce, roura[1], 1);
    posix_spawn_file_actions_adddup2(&akce, roura[1], 2);
    std::vector<char*> a, e;
    for (auto& x : argv) a.push_back(x.data());
    for (auto& x : env) e.push_back(x.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    const bool ok = posix_spawn(&pid, a[0], &akce, nullptr, a.data(), e.data()) == 0;
    posix_spawn_file_actions_destroy(&akce);
    ::close(roura[1]);
    if (!ok) {
      ::close(roura[0]);
      return false;
    }
    cteni = std::jthread([this, fd = roura[0]] {
      std::string zbytek;
      char buf[65536];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
          if (errno == EINTR) continue;
          break;
        }
        zbytek.append(buf, static_cast<std::size_t>(n));
        const auto lf = zbytek.rfind('\n');
        if (lf == std::string::npos) continue;
        radky.pridej(std::string_view(zbytek).substr(0, lf));
        zbytek.erase(0, lf + 1);
      }
      ::close(fd);
    });
    return true;
  }
  // The service's children now (the transmitters it started).
  std::vector<pid_t> deti() const {
    std::vector<pid_t> v;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
      std::ifstream f(t.path() / "children");
      for (pid_t p; f >> p;) v.push_back(p);
    }
    return v;
  }
  // Whether it still runs; one that ended is reaped here.
  bool bezi() {
    if (pid <= 0) return false;
    if (::waitpid(pid, nullptr, WNOHANG) == 0) return true;
    pid = -1;
    return false;
  }
  void ukonci() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int st = 0;
    const auto konec = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &st, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > konec) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid = -1;
  }
};

}  // namespace role
