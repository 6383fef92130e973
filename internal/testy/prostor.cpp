/*
 * Runs a single test a second time inside its own network and mount namespaces. The outer run
 * starts unshare with this same executable, a filter for the current test and a marker variable in
 * the environment, then turns the exit code into its own result. The inner run recognises the
 * marker, and on the first query brings loopback up and mounts its own resolver files over the
 * system's. The veth set-up runs ip commands on the current namespace, so it belongs in the inner
 * run.
 */
#include "testy/prostor.hpp"

#include <cstdlib>
#include <fstream>
#include <net/if.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "testy/cekani.hpp"

extern char** environ;

namespace testy {

namespace {

constexpr const char* znacka = "VORLANEX_TEST_PROSTOR";

// Loopback up, name look-ups to 127.0.0.1 (nothing listens there).
bool priprav() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::snprintf(r.ifr_name, sizeof r.ifr_name, "lo");
  if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &r) != 0) return false;
  // The flags were read first so that only IFF_UP is added and the others stay as they were.
  r.ifr_flags |= IFF_UP;
  const bool lo = ::ioctl(fd, SIOCSIFFLAGS, &r) == 0;
  ::close(fd);
  if (!lo) return false;
  const std::pair<const char*, const char*> soubory[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"},
      {"/etc/nsswitch.conf", "hosts: files dns\n"},
  };
  for (const auto& [cil, obsah] : soubory) {
    char vzor[] = "/tmp/vorlanex-prostor-XXXXXX";
    const int f = ::mkstemp(vzor);
    if (f < 0) return false;
    ::close(f);
    std::ofstream(vzor) << obsah;
    // A bind mount covers the system's file in this mount namespace alone, because unshare made
    // propagation private; the host's file is untouched.
    const bool ok = ::mount(vzor, cil, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(vzor);  // the mount keeps it
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool vOddelenemProstoru() {
  const char* z = std::getenv(znacka);
  if (!z || std::string(z) != "1") return false;
  // The static runs the preparation once per process; a failure is remembered and reported again
  // on later calls.
  static const bool pripraveno = priprav();
  if (!pripraveno) ADD_FAILURE() << "oddělený síťový prostor se nepodařilo připravit";
  return pripraveno;
}

void spustVOddelenemProstoru() {
  // An inner run whose preparation failed gets here too, and without this stop it would start
  // copies of itself without end.
  if (std::getenv(znacka)) {
    ADD_FAILURE() << "už běžíme v odděleném prostoru";
    return;
  }
  ASSERT_EQ(::geteuid(), 0u) << "síťový jmenný prostor potřebuje roota: testy se spouštějí jako root";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filtr = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  char program[4096] = {};
  // readlink writes no terminator; the zeroed array and the byte held back supply it. The path is
  // resolved here because after the exec /proc/self/exe would name unshare.
  const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
  ASSERT_GT(n, 0);
  std::vector<std::string> prostredi;
  for (char** e = environ; *e; ++e) prostredi.emplace_back(*e);
  prostredi.push_back(std::string(znacka) + "=1");
  std::vector<char*> env;
  // Pointers are taken only once the vector is complete, since growing it would move the strings.
  for (auto& s : prostredi) env.push_back(s.data());
  env.push_back(nullptr);
  const char* argv[] = {"unshare", "--net", "--mount", "--propagation", "private", program, filtr.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, "unshare", nullptr, nullptr, const_cast<char* const*>(argv), env.data()), 0);
  int stav = 0;
  ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
  ASSERT_TRUE(WIFEXITED(stav));
  EXPECT_EQ(WEXITSTATUS(stav), 0) << "test v odděleném prostoru selhal (výpis výše)";
}

int spustPrikaz(std::initializer_list<const char*> argumenty) {
  std::vector<char*> argv;
  for (const char* a : argumenty) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int stav = 0;
  if (::waitpid(pid, &stav, 0) != pid) return -1;
  return WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
}

bool vethPar(const std::string& jmeno, const std::string& adresa) {
  const std::string a = jmeno + "0", b = jmeno + "1";
  if (spustPrikaz({"ip", "link", "add", a.c_str(), "type", "veth", "peer", "name", b.c_str()}) != 0 ||
      spustPrikaz({"ip", "addr", "add", adresa.c_str(), "dev", a.c_str()}) != 0 ||
      spustPrikaz({"ip", "link", "set", a.c_str(), "up"}) != 0 ||
      spustPrikaz({"ip", "link", "set", b.c_str(), "up"}) != 0) {
    return false;
  }
  // "up" returns before the kernel's link watch turns the carrier on and gives the device its
  // queue; until then whatever is sent is dropped without an error. The link list is read under
  // the same lock, so a link it shows up has its queue.
  const std::string obe =
      "ip -o link show dev " + a + " | grep -q 'state UP' && ip -o link show dev " + b + " | grep -q 'state UP'";
  // The shell joins both greps with &&, so exit code 0 means both ends were seen up in the same
  // try.
  return pockej(
      [&] {
        return spustPrikaz({"sh", "-c", obe.c_str()}) == 0;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(20));
}

}  // namespace testy
