#include "zaklad/soubor.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zaklad {

Chyba chybaSystemu(std::string_view kontext, int cislo) {
  char buf[256];
  const char* t = strerror_r(cislo, buf, sizeof buf);
  return Chyba::sDetailem(std::string(kontext) + ": " + t, CisloChyby{cislo});
}

Chyba chybaCisla(int cislo) {
  char buf[256];
  return Chyba::sDetailem(std::string(strerror_r(cislo, buf, sizeof buf)), CisloChyby{cislo});
}

namespace {
Vysledek<void> zapisVse(int fd, std::string_view data, const std::string& cesta) {
  std::size_t hotovo = 0;
  while (hotovo < data.size()) {
    const ssize_t n = ::write(fd, data.data() + hotovo, data.size() - hotovo);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return selhani(chybaSystemu("zápis " + cesta, errno));
    hotovo += static_cast<std::size_t>(n);
  }
  return ok();
}
}  // namespace

Vysledek<void> zapisAtomicky(const std::string& cesta, std::string_view data, mode_t mod, std::string_view pripona) {
  const std::string docasny = cesta + std::string(pripona);
  ::unlink(docasny.c_str());  // a stale sibling from a crash may carry other permissions
  const int fd = ::open(docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mod);
  if (fd < 0) return selhani(chybaSystemu("nejde vytvořit " + docasny, errno));
  ::fchmod(fd, mod);  // the umask must not widen or narrow what we asked for
  auto r = zapisVse(fd, data, docasny);
  if (r && ::fsync(fd) != 0) r = selhani(chybaSystemu("zápis " + docasny, errno));
  ::close(fd);
  if (r && ::rename(docasny.c_str(), cesta.c_str()) != 0) r = selhani(chybaSystemu("nejde přejmenovat na " + cesta, errno));
  if (!r) ::unlink(docasny.c_str());
  return r;
}

Vysledek<void> zapisNaMiste(const std::string& cesta, std::string_view data, mode_t mod) {
  // Non-blocking: a pipe put in the file's place must not hold the writer.
  const int fd = ::open(cesta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mod);
  if (fd < 0) return selhani(chybaSystemu("nejde otevřít " + cesta, errno));
  // Only a regular file of our own takes the data: one that someone else owns, they may hold open.
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    const int e = errno;
    ::close(fd);
    return selhani(chybaSystemu("nejde otevřít " + cesta, e));
  }
  if (!S_ISREG(s.st_mode) || s.st_uid != ::geteuid()) {
    ::close(fd);
    return selhani(S_ISREG(s.st_mode) ? chybaf("soubor {} patří jinému uživateli", cesta)
                                      : chybaf("{} není obyčejný soubor", cesta));
  }
  // A file that others could read may be held open by them: the new content goes into a new file
  // of the right mode, and what they hold keeps only the old content.
  if ((s.st_mode & 07777 & ~mod) != 0) {
    ::close(fd);
    return zapisAtomicky(cesta, data, mod);
  }
  if (::fchmod(fd, mod) != 0 || ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return selhani(chybaSystemu("nejde připravit " + cesta, e));
  }
  auto r = zapisVse(fd, data, cesta);
  if (::close(fd) != 0 && r) r = selhani(chybaSystemu("zápis " + cesta, errno));
  return r;
}

Vysledek<std::string> prectiSoubor(const std::string& cesta, std::size_t strop, bool odkazy) {
  // Non-blocking: a pipe in the file's place must not hold the reader until someone writes to it.
  const int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (odkazy ? 0 : O_NOFOLLOW));
  if (fd < 0) return selhani(chybaSystemu("nejde otevřít " + cesta, errno));
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    const int e = errno;
    ::close(fd);
    return selhani(chybaSystemu("nejde otevřít " + cesta, e));
  }
  if (!S_ISREG(s.st_mode)) {
    ::close(fd);
    return selhani(chybaf("{} není obyčejný soubor", cesta));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return selhani(chybaSystemu("čtení " + cesta, e));
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > strop) {
      ::close(fd);
      return selhani(chybaf("soubor {} je větší než {} B", cesta, strop));
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

Vysledek<std::string> odlozStranou(const std::string& cesta) {
  const std::time_t ted = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&ted, &t);
  char razitko[32];
  std::strftime(razitko, sizeof razitko, "%Y%m%d-%H%M%S", &t);
  const std::string zaklad = cesta + ".poskozeny-" + razitko;
  for (int i = 1; i < 100; ++i) {
    const std::string kam = i == 1 ? zaklad : zaklad + "-" + std::to_string(i);
    struct stat s {};
    if (::lstat(kam.c_str(), &s) == 0) continue;  // an earlier one of the same second stays
    if (::rename(cesta.c_str(), kam.c_str()) != 0) return selhani(chybaSystemu("nejde odložit " + cesta, errno));
    return kam;
  }
  return selhani(chybaf("nejde odložit {}: volné jméno chybí", cesta));
}

}  // namespace zaklad
