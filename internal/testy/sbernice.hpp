// A private system bus for tests: a dbus-daemon of the test's own, DBUS_SYSTEM_BUS_ADDRESS pointing
// at it while the fixture lives, and stand-ins of system services (python3-dbusmock templates such as
// "logind" or "systemd") for machines where those services do not run. Programs that use sd-bus
// reach it with sd_bus_open_system. Link libsystemd.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"

namespace testy {

class SystemovaSbernice {
 public:
  SystemovaSbernice() {
    // The write end goes to the daemon, the read end stays here.
    int roura[2];
    if (::pipe(roura) != 0) return;
    ::fcntl(roura[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(roura[1]);
    const pid_t pid = spustNaPozadi(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + adresa_, "--print-address=" + fd});
    ::close(roura[1]);
    // The daemon prints its address once it listens.
    std::string precteno;
    const bool pripraven = pid > 0 && ctiRadek(roura[0], precteno, std::chrono::seconds(10)).has_value();
    ::close(roura[0]);
    if (!pripraven) return;
    procesy_.push_back(pid);
    promenna_.emplace("DBUS_SYSTEM_BUS_ADDRESS", adresa_);
  }

  ~SystemovaSbernice() {
    for (auto it = procesy_.rbegin(); it != procesy_.rend(); ++it) {
      ::kill(*it, SIGTERM);
      ::waitpid(*it, nullptr, 0);
    }
  }

  SystemovaSbernice(const SystemovaSbernice&) = delete;
  SystemovaSbernice& operator=(const SystemovaSbernice&) = delete;

  bool bezi() const { return promenna_.has_value(); }
  // "unix:path=…", for a connection made by hand (sd_bus_set_address, e.g. to pass descriptors).
  const std::string& adresa() const { return adresa_; }

  // Starts a dbusmock template on the bus and waits until it owns `jmeno`. Python's start-up can
  // take seconds on a loaded machine, so the wait is long; a stand-in that exits (python3-dbusmock
  // missing, unknown template) ends it at once.
  bool napodob(const std::string& sablona, const std::string& jmeno) {
    if (!bezi()) return false;
    const pid_t pid = spustNaPozadi({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", sablona});
    if (pid <= 0) return false;
    bool skoncil = false;
    const bool vlastni = pockej(
        [&] {
          if (maVlastnika(jmeno)) return true;
          skoncil = ::waitpid(pid, nullptr, WNOHANG) == pid;
          return skoncil;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
    if (!skoncil) procesy_.push_back(pid);
    return vlastni && !skoncil;
  }

  // Runs Python code (with the dbus module at hand, connected to this bus as `bus`); its exit code.
  int python(const std::string& kod) {
    const std::string cely = "import dbus, sys\nbus = dbus.SystemBus()\n" + kod;
    return pockejNaKonec(spustNaPozadi({"/usr/bin/python3", "-c", cely}));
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
  DocasnaSlozka slozka_;
  std::string adresa_ = "unix:path=" + slozka_ / "bus";
  std::vector<pid_t> procesy_;
  std::optional<Promenna> promenna_;
};

}  // namespace testy
