// A stand-in of systemctl for tests of the program swap (systemd itself cannot run in a test):
// "start" runs the program named at construction in a session of its own (keeping a copy of the
// deployment file it would read), "stop" kills it,
// "is-active" says "active" or "inactive", "show" prints its process id (0 when none runs); other
// commands succeed doing nothing unless `koren` was given (then "start" also needs the unit file
// under it). Every call is appended to a record file.
#pragma once

#include <string>

namespace testy {

class SpravceSluzeb {
 public:
  // The script "systemctl" in `slozka`; the service it starts is the program at `program`.
  SpravceSluzeb(const std::string& slozka, const std::string& program);
  // Kills the service it started.
  ~SpravceSluzeb();
  SpravceSluzeb(const SpravceSluzeb&) = delete;
  SpravceSluzeb& operator=(const SpravceSluzeb&) = delete;

  const std::string& slozka() const { return slozka_; }
  std::string nastroj() const { return slozka_ + "/systemctl"; }
  // Runs one command of the stand-in; whether it succeeded.
  bool prikaz(const std::string& co) const;
  // The calls so far, one line each ("stop cz.morvak.vorlanex").
  std::string zaznam() const;
  // /etc/default/vorlanex (under `koren` when given) as the last "start" found it ("" when missing).
  std::string nasazeniPriStartu() const;
  // The command line of the running service ("" when none).
  std::string bezi() const;
  // From now on "stop" hangs and the service stays "deactivating".
  void zasekni() const;
  // The next `kolikrat` runs of `prikaz` ("enable", "daemon-reload", ...) fail with exit code 1.
  void selze(const std::string& prikaz, int kolikrat = 1) const;
  // From the next "start" on the program is started again whenever it ends (a new process each
  // time), as systemd restarts a failed service.
  void spoustejZnovu() const;
  // From now on enable, disable and is-enabled go to the real systemctl for the unit files under
  // `koren` (they work without a running systemd).
  void koren(const std::string& koren) const;

 private:
  std::string slozka_;
};

}  // namespace testy
