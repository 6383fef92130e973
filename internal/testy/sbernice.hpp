// A private bus for tests: a dbus-daemon of the test's own, DBUS_SYSTEM_BUS_ADDRESS (a system bus) or
// DBUS_SESSION_BUS_ADDRESS (a session bus) pointing at it while the fixture lives, and stand-ins of
// the services on it (python3-dbusmock templates such as "logind" or "systemd", or a Python script
// of the test's own) for machines where those services do not run. Programs that use sd-bus reach
// the system one with sd_bus_open_system. Link libsystemd.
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

class Sbernice {
 public:
  // `relacni`: a session bus, else a system bus.
  explicit Sbernice(bool relacni) : relacni_(relacni) {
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
    promenna_.emplace(relacni_ ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS", adresa_);
  }

  ~Sbernice() {
    for (auto it = procesy_.rbegin(); it != procesy_.rend(); ++it) {
      ::kill(*it, SIGTERM);
      ::waitpid(*it, nullptr, 0);
    }
  }

  Sbernice(const Sbernice&) = delete;
  Sbernice& operator=(const Sbernice&) = delete;

  bool bezi() const { return promenna_.has_value(); }
  // "unix:path=…", for a connection made by hand (sd_bus_set_address, e.g. to pass descriptors).
  const std::string& adresa() const { return adresa_; }

  // Starts a dbusmock template on the bus and waits until it owns `jmeno`. Python's start-up can
  // take seconds on a loaded machine, so the wait is long; a stand-in that exits (python3-dbusmock
  // missing, unknown template) ends it at once.
  bool napodob(const std::string& sablona, const std::string& jmeno) {
    if (!bezi()) return false;
    return cekejNaVlastnika(spustNaPozadi({"/usr/bin/python3", "-m", "dbusmock", relacni_ ? "--session" : "--system",
                                           "--template", sablona}),
                            jmeno);
  }
  // The same with a Python script of the test's own, whose `bus` (the dbus module's connection to
  // this bus, its GLib main loop set) serves until the fixture ends.
  bool napodobSkriptem(const std::string& kod, const std::string& jmeno) {
    if (!bezi()) return false;
    const std::string cely =
        "import dbus, dbus.service, sys\nfrom dbus.mainloop.glib import DBusGMainLoop\n"
        "from gi.repository import GLib\nDBusGMainLoop(set_as_default=True)\n"
        "bus = dbus.bus.BusConnection(sys.argv[1])\n" +
        kod;
    return cekejNaVlastnika(spustNaPozadi({"/usr/bin/python3", "-c", cely, adresa_}), jmeno);
  }

 private:
  [[nodiscard]] bool cekejNaVlastnika(pid_t pid, const std::string& jmeno) {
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

 public:
  // Runs Python code (with the dbus module at hand, connected to this bus as `bus`); its exit code.
  int python(const std::string& kod) {
    const std::string cely = "import dbus, sys\nbus = dbus.bus.BusConnection(sys.argv[1])\n" + kod;
    return pockejNaKonec(spustNaPozadi({"/usr/bin/python3", "-c", cely, adresa_}));
  }

  bool maVlastnika(const std::string& jmeno) {
    sd_bus* b = nullptr;
    if (sd_bus_new(&b) < 0) return false;
    if (sd_bus_set_address(b, adresa_.c_str()) < 0 || sd_bus_set_bus_client(b, 1) < 0 || sd_bus_start(b) < 0) {
      sd_bus_unref(b);
      return false;
    }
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
  bool relacni_;
  DocasnaSlozka slozka_;
  std::string adresa_ = "unix:path=" + slozka_ / "bus";
  std::vector<pid_t> procesy_;
  std::optional<Promenna> promenna_;
};

struct SystemovaSbernice : Sbernice {
  SystemovaSbernice() : Sbernice(false) {}
};

struct RelacniSbernice : Sbernice {
  RelacniSbernice() : Sbernice(true) {}
};

}  // namespace testy
