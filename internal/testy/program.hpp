// Programs a test starts: a run of one with its output in files, waited on for a line it writes,
// and reading a child's pipe until what the test waits for came.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testy {

// Starts a program (looked up on PATH) with `prostredi` (nullptr: this process's), its standard
// output to `vystup` (-1: thrown away) and its standard error thrown away; its pid, or -1.
pid_t spustNaPozadi(const std::vector<std::string>& argv, int vystup = -1, char** prostredi = nullptr);
// Waits for a program started so to end; its exit code, or -1 (it could not run, or was killed).
int pockejNaKonec(pid_t pid);

// Reads `fd` (a pipe from a child) onto `precteno` until `staci` holds for all that came, the writer
// closes it or `max` passes; whether `staci` held.
bool ctiDokud(int fd, std::string& precteno, const std::function<bool(std::string_view)>& staci,
              std::chrono::milliseconds max);
// The first whole line of `precteno`, reading more from `fd` while there is none; taken off
// `precteno` without its line feed. Nothing when `max` passed or the writer closed first.
std::optional<std::string> ctiRadek(int fd, std::string& precteno, std::chrono::milliseconds max);

// One run of a program as its user would start it: standard output and error in files, standard
// input and descriptor 3 as pipes the test writes to. The test's own settings that would steer it
// (VORLANEX_ variables, the signalling key, the display) are left out of its environment;
// `prostredi` ("JMENO=hodnota") adds its own, replacing the test's. Killed at the end of the scope,
// its output files removed.
class Program {
 public:
  Program(std::vector<std::string> argv, std::vector<std::string> prostredi);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit code (128 + signal when killed), or -1 while it still runs after `max`.
  int pockej(std::chrono::milliseconds max = std::chrono::seconds(60));
  void zabij();
  // Waits until the standard output (or error) holds `text`; false once it ended without it.
  bool vypise(const std::string& text, std::chrono::milliseconds max = std::chrono::seconds(30), bool naChyby = false);
  // Stops it where it stands: its sockets stay open but nothing answers any more.
  void zastav();
  // Sends it `signal` (a session manager's SIGTERM, a terminal's SIGINT) while it runs.
  void posli(int signal);
  void napis(std::string_view radek);
  void povel(std::string_view radek);

  std::string vystup() const;
  std::string chyby() const;
  pid_t pid() const { return pid_; }
  std::string oba() const { return "--- stdout\n" + vystup() + "--- stderr\n" + chyby(); }

 private:
  pid_t pid_ = -1;
  int kod_ = -1;
  int vstup_ = -1, povely_ = -1;
  std::string vystup_, chyby_;
};

}  // namespace testy
