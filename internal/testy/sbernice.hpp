// A private system bus for tests: a dbus-daemon of the test's own, DBUS_SYSTEM_BUS_ADDRESS pointing
// at it while the fixture lives, and stand-ins of system services (python3-dbusmock templates such as
// "logind" or "systemd") for machines where those services do not run. Programs that use sd-bus
// reach it with sd_bus_open_system. Link libsystemd.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testy/prostredi.hpp"

extern char** environ;

namespace testy {

class SystemovaSbernice {
 public:
  SystemovaSbernice() {
    const std::string adresa = "unix:path=" + slozka_ / "bus";
    int roura[2];
    if (::pipe(roura) != 0) return;
    const std::string fd = std::to_string(roura[1]);
    const std::string adr = "--address=" + adresa;
    const std::string tisk = "--print-address=" + fd;
    pid_t pid = spust({"dbus-daemon", "--session", "--nofork", "--nopidfile", adr.c_str(), tisk.c_str()}, roura[0]);
    ::close(roura[1]);
    // The daemon prints its address once it listens.
    pollfd p{roura[0], POLLIN, 0};
    char buf[512];
    const bool pripraven = pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(roura[0], buf, sizeof buf) > 0;
    ::close(roura[0]);
    if (!pripraven) return;
    procesy_.push_back(pid);
    adresa_.emplace("DBUS_SYSTEM_BUS_ADDRESS", adresa);
  }

  ~SystemovaSbernice() {
    for (auto it = procesy_.rbegin(); it != procesy_.rend(); ++it) {
      ::kill(*it, SIGTERM);
      ::waitpid(*it, nullptr, 0);
    }
  }

  SystemovaSbernice(const SystemovaSbernice&) = delete;
  SystemovaSbernice& operator=(const SystemovaSbernice&) = delete;

  bool bezi() const { return adresa_.has_value(); }

  // Starts a dbusmock template on the bus and waits until it owns `jmeno`. Python's start-up can
  // take seconds on a loaded machine, so the wait is long; a stand-in that exits (python3-dbusmock
  // missing, unknown template) ends it at once.
  bool napodob(const std::string& sablona, const std::string& jmeno) {
    if (!bezi()) return false;
    const pid_t pid = spust({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", sablona.c_str()}, -1);
    if (pid <= 0) return false;
    for (int pokus = 0; pokus < 600; ++pokus) {
      if (maVlastnika(jmeno)) {
        procesy_.push_back(pid);
        return true;
      }
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    procesy_.push_back(pid);
    return false;
  }

  // Runs Python code (with the dbus module at hand, connected to this bus as `bus`); its exit code.
  int python(const std::string& kod) {
    const std::string cely = "import dbus, sys\nbus = dbus.SystemBus()\n" + kod;
    const pid_t pid = spust({"/usr/bin/python3", "-c", cely.c_str()}, -1);
    if (pid <= 0) return -1;
    int stav = 0;
    ::waitpid(pid, &stav, 0);
    return WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
  }

  bool maVlastnika(const std::string& jmeno) {
    sd_bus* b = nullptr;
    if (sd_bus_open_system(&b) < 0) return false;
    sd_bus_message* m = nullptr;
    int ano = 0;
    const int r = sd_bus_call_method(b, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", nullptr, &m, "s", jmeno.c_str());
    if (r >= 0) sd_bus_message_read(m, "b", &ano);
    sd_bus_message_unref(m);
    sd_bus_flush_close_unref(b);
    return r >= 0 && ano;
  }

 private:
  // Standard output and error of the helpers go to /dev/null; `zavrit` is closed in the child.
  static pid_t spust(std::initializer_list<const char*> argumenty, int zavrit) {
    std::vector<char*> argv;
    for (const char* a : argumenty) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t akce;
    posix_spawn_file_actions_init(&akce);
    posix_spawn_file_actions_addopen(&akce, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&akce, 2, "/dev/null", O_WRONLY, 0);
    if (zavrit >= 0) posix_spawn_file_actions_addclose(&akce, zavrit);
    pid_t pid = -1;
    const int r = ::posix_spawnp(&pid, argv[0], &akce, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&akce);
    return r == 0 ? pid : -1;
  }

  DocasnaSlozka slozka_;
  std::vector<pid_t> procesy_;
  std::optional<Promenna> adresa_;
};

}  // namespace testy
