/*
 * Writes log lines to a descriptor or a callback, keeps a copy of standard error for messages
 * meant for the user, and stamps and trims a log file fed from another descriptor. Each Log builds
 * and writes a line under its lock, so lines from several threads do not mix. razitkuj reads until
 * its input ends, writes each line with a stamp and lets oreProtokol shorten the file once it
 * grows over the limit.
 */
#include "zaklad/log.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zaklad {

Log::Log(int fd) : fd_(fd) {}

void Log::nastavPredponu(std::function<std::string()> p) {
  std::lock_guard l(m_);
  predpona_ = std::move(p);
}

void Log::nastavCil(std::function<void(std::string_view)> c) {
  std::lock_guard l(m_);
  cil_ = std::move(c);
}

void Log::nastavFd(int fd) {
  std::lock_guard l(m_);
  fd_ = fd;
}

// The prefix and target functions are called with the lock held, so they should be quick and not
// write to the same Log.
void Log::pis(std::string_view radek) {
  std::lock_guard l(m_);
  std::string r;
  if (predpona_) r = predpona_();
  r.append(radek);
  if (r.empty() || r.back() != '\n') r.push_back('\n');
  // A target replaces the descriptor; the line it gets already has its prefix and line end.
  if (cil_) {
    cil_(r);
    return;
  }
  std::size_t hotovo = 0;
  while (hotovo < r.size()) {
    const ssize_t n = ::write(fd_, r.data() + hotovo, r.size() - hotovo);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report a failed log write
    hotovo += static_cast<std::size_t>(n);
  }
}

Log& chyby() {
  static Log l(2);
  return l;
}

Log& vystup() {
  static Log l(1);
  return l;
}

namespace {
// The kept terminal; -1 while none was kept (its writes then fail and are dropped).
Log& terminal() {
  static Log l(-1);
  return l;
}
std::once_flag terminalZachovan;
std::atomic<bool> maTerminal{false};
}  // namespace

// The copy leads to whatever descriptor 2 is at the first call, so call this before standard error
// is redirected. It gets a number of at least 3 and is closed on exec.
void zachovejTerminal() {
  std::call_once(terminalZachovan, [] {
    const int fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return;
    terminal().nastavFd(fd);
    // Set only after the descriptor is in place, so whoever sees true can write to it.
    maTerminal = true;
  });
}

void rekniUzivateli(std::string_view radek) {
  chyby().pis(radek);
  if (maTerminal) terminal().pis(radek);
}

namespace {
std::string znacka(const char* format) {
  const auto ted = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(ted);
  // Taken from the same instant as the seconds, because strftime has no milliseconds; 7 ms is
  // written as ".007".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ted.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return fmt::format("{}.{:03}", buf, ms);
}
}  // namespace

std::string znackaDataACasu() { return znacka("%Y-%m-%d %H:%M:%S") + " "; }

// With a limit of 1000 and a file of 1200 bytes, the 500 bytes from offset 700 move to the front
// and the file is cut to 500. The cut goes by bytes, so the first kept line may be incomplete.
// Anything but a regular file is left alone.
void oreProtokol(int soubor, std::uintmax_t limit) {
  struct stat st {};
  if (::fstat(soubor, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) <= limit) return;
  // The last half moves to the front; pwrite on a file opened for appending would append, so the
  // flag is off meanwhile (the caller is the file's only writer).
  const int priznaky = ::fcntl(soubor, F_GETFL);
  if (priznaky < 0 || ((priznaky & O_APPEND) && ::fcntl(soubor, F_SETFL, priznaky & ~O_APPEND) != 0)) return;
  // Puts O_APPEND back on every way out, including the early returns below.
  struct Vrat {
    int fd, priznaky;
    ~Vrat() {
      if (priznaky & O_APPEND) ::fcntl(fd, F_SETFL, priznaky);
    }
  } vrat{soubor, priznaky};
  const auto ponechat = static_cast<off_t>(limit / 2);
  const off_t od = st.st_size - ponechat;
  std::string buf(static_cast<std::size_t>(ponechat), '\0');
  off_t precteno = 0;
  while (precteno < ponechat) {
    const ssize_t n =
        ::pread(soubor, buf.data() + precteno, static_cast<std::size_t>(ponechat - precteno), od + precteno);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    precteno += n;
  }
  off_t zapsano = 0;
  while (zapsano < ponechat) {
    const ssize_t n = ::pwrite(soubor, buf.data() + zapsano, static_cast<std::size_t>(ponechat - zapsano), zapsano);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    zapsano += n;
  }
  // Comes last, as cutting the file before the tail was copied would lose it.
  [[maybe_unused]] auto r = ::ftruncate(soubor, ponechat);
}

void razitkuj(int cteni, int soubor, const std::function<std::string()>& znacka, std::uintmax_t limit, int kopie) {
  auto cely = [](int fd, std::string_view zbyva) {
    while (!zbyva.empty()) {
      const ssize_t n = ::write(fd, zbyva.data(), zbyva.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      zbyva.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  auto zapis = [&](std::string_view radek) {
    const std::string r = std::string(radek) + "\n";
    // The copy gets the line without a stamp, and a failure to write it does not stop the log
    // file. A negative `kopie` means no copy.
    if (kopie >= 0) (void)cely(kopie, r);
    if (!cely(soubor, znacka() + r)) return;
    if (limit > 0) oreProtokol(soubor, limit);
  };
  // Holds a line that has not ended yet: reads of "ab\ncd" and "e\n" give the lines "ab" and
  // "cde".
  std::string zbytek;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(cteni, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    zbytek.append(buf, static_cast<std::size_t>(n));
    std::size_t od = 0;
    for (std::size_t lf; (lf = zbytek.find('\n', od)) != std::string::npos; od = lf + 1) {
      zapis(std::string_view(zbytek).substr(od, lf - od));
    }
    // Drops all finished lines at once; without a line end `od` is 0 and nothing is removed.
    zbytek.erase(0, od);
  }
  // The input may end without a final line end; its last piece is still logged.
  if (!zbytek.empty()) zapis(zbytek);
}

}  // namespace zaklad
