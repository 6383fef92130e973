// Line logging: one write per line, under one lock, to a file descriptor or a sink.
#pragma once

#include <cstdint>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace zaklad {

class Log {
 public:
  // Writes to a file descriptor (2 = standard error).
  explicit Log(int fd = 2);

  // Each line gets this prefix (a time stamp); empty = none.
  void nastavPredponu(std::function<std::string()> predpona);
  // Lines go to `cil` instead of the descriptor (tests, the service's log file).
  void nastavCil(std::function<void(std::string_view)> cil);
  void nastavFd(int fd);

  // One line; a trailing newline is added when missing.
  void pis(std::string_view radek);

  template <class... A>
  void operator()(fmt::format_string<A...> f, A&&... a) {
    pis(fmt::format(f, std::forward<A>(a)...));
  }

 private:
  std::mutex m_;
  int fd_;
  std::function<std::string()> predpona_;
  std::function<void(std::string_view)> cil_;
};

// The process's diagnostics (standard error) and progress lines (standard output).
Log& chyby();
Log& vystup();

template <class... A>
void loguj(fmt::format_string<A...> f, A&&... a) {
  chyby().pis(fmt::format(f, std::forward<A>(a)...));
}

// Keeps the standard error the process was started with (its terminal) before the process's output
// goes into a log; once per process, later calls keep the first.
void zachovejTerminal();
// A line for whoever started the process: into the log (standard error) and, when one was kept,
// onto that terminal too, so a start that fails is not silent there.
void rekniUzivateli(std::string_view radek);

// "2006-01-02 15:04:05.000 " local date and time (the prefix of the service's and the application's logs).
std::string znackaDataACasu();

// Cuts the open log `soubor` (opened for reading and writing) to its last limit/2 bytes when it is
// larger than `limit`, in place: its name, mode and owner stay. Nothing when it is small enough.
void oreProtokol(int soubor, std::uintmax_t limit);

// Copies lines from `cteni` to `soubor`, each behind the stamp (a last piece without a line feed
// gets one); ends when reading fails or the writers are gone. The stamping task of a process's log.
// With a `limit`, the log (opened for reading and appending, this task its only writer) is cut by
// oreProtokol whenever a line takes it above the limit. With a `kopie` descriptor each line also goes
// there, unstamped (a service's journal stream stamps lines itself); a failed write there is ignored.
void razitkuj(int cteni, int soubor, const std::function<std::string()>& znacka, std::uintmax_t limit = 0,
              int kopie = -1);

}  // namespace zaklad
