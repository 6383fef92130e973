#include "zaklad/soubor.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include <fmt/format.h>

namespace zaklad {

std::string_view textCisla(int cislo) {
  switch (cislo) {
    case ENOENT: return "soubor nebo složka neexistuje";
    case EACCES: return "přístup odepřen";
    case EPERM: return "operace není dovolena";
    case EEXIST: return "už existuje";
    case ENOTDIR: return "není to složka";
    case EISDIR: return "je to složka";
    case ENOSPC: return "na disku není místo";
    case EDQUOT: return "vyčerpaná kvóta disku";
    case EROFS: return "disk je jen pro čtení";
    case ELOOP: return "cesta vede přes symbolický odkaz, ten se nenásleduje";
    case ENAMETOOLONG: return "jméno je příliš dlouhé";
    case EIO: return "chyba čtení nebo zápisu na disku";
    case EBUSY: return "soubor je používán";
    case ENOTEMPTY: return "složka není prázdná";
    case EXDEV: return "přesun mezi různými disky";
    case EFBIG: return "soubor je pro tento disk příliš velký";
    default: return {};
  }
}

namespace {
std::string textChyby(int cislo) {
  if (const auto t = textCisla(cislo); !t.empty()) return std::string(t);
  char buf[256];
  return strerror_r(cislo, buf, sizeof buf);
}
}  // namespace

Chyba chybaSystemu(std::string_view kontext, int cislo) {
  return Chyba::sDetailem(std::string(kontext) + ": " + textChyby(cislo), CisloChyby{cislo});
}

Chyba chybaCisla(int cislo) { return Chyba::sDetailem(textChyby(cislo), CisloChyby{cislo}); }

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
  if (r && ::rename(docasny.c_str(), cesta.c_str()) != 0)
    r = selhani(chybaSystemu("nejde přejmenovat na " + cesta, errno));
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

Vysledek<std::string> odlozStranou(const std::string& cesta, std::string_view proc) {
  const std::time_t ted = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&ted, &t);
  char razitko[32];
  std::strftime(razitko, sizeof razitko, "%Y%m%d-%H%M%S", &t);
  const std::string zaklad = fmt::format("{}.{}-{}", cesta, proc, razitko);
  for (int i = 1; i < 100; ++i) {
    const std::string kam = i == 1 ? zaklad : zaklad + "-" + std::to_string(i);
    struct stat s {};
    if (::lstat(kam.c_str(), &s) == 0) continue;  // an earlier one of the same second stays
    if (::rename(cesta.c_str(), kam.c_str()) != 0) return selhani(chybaSystemu("nejde odložit " + cesta, errno));
    return kam;
  }
  return selhani(chybaf("nejde odložit {}: volné jméno chybí", cesta));
}

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Makes `slozka` and its missing parents with mode 0700.
Vysledek<void> zalozSlozku(const std::string& slozka) {
  struct stat s {};
  if (::stat(slozka.c_str(), &s) == 0) {
    if (S_ISDIR(s.st_mode)) return ok();
    return selhani(chybaSystemu("složka " + slozka, ENOTDIR));
  }
  const std::string rodic = std::filesystem::path(slozka).parent_path().string();
  if (!rodic.empty() && rodic != slozka) {
    if (auto r = zalozSlozku(rodic); !r) return r;
  }
  if (::mkdir(slozka.c_str(), 0700) != 0 && errno != EEXIST) return selhani(chybaSystemu("složka " + slozka, errno));
  return ok();
}

// Renames without replacing anything: 0, or the errno (EEXIST when the name is taken).
int prejmenujBezPrepsani(const std::string& z, const std::string& kam) {
  if (::renameat2(AT_FDCWD, z.c_str(), AT_FDCWD, kam.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a link never replaces either.
  if (::link(z.c_str(), kam.c_str()) != 0) return errno;
  ::unlink(z.c_str());
  return 0;
}

Vysledek<void> ctiVse(int fd, char* buf, std::size_t n, const std::string& cesta, std::size_t& precteno) {
  precteno = 0;
  while (precteno < n) {
    const ssize_t k = ::read(fd, buf + precteno, n - precteno);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return selhani(chybaSystemu("čtení " + cesta, errno));
    if (k == 0) break;
    precteno += static_cast<std::size_t>(k);
  }
  return ok();
}

// Whether two regular files hold the same bytes (false when either cannot be read).
bool stejnyObsah(const std::string& a, const std::string& b) {
  Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  Fd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat sa {
  }, sb{};
  if (fa.fd < 0 || fb.fd < 0 || ::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  std::array<char, 65536> ba, bb;
  for (;;) {
    std::size_t na = 0, nb = 0;
    if (!ctiVse(fa.fd, ba.data(), ba.size(), a, na) || !ctiVse(fb.fd, bb.data(), bb.size(), b, nb)) return false;
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    if (na == 0) return true;
  }
}

// Copies the regular file `z` to `kam` (which must not exist) through a synced sibling; mode and
// times go with it. The error carries EEXIST when `kam` is taken meanwhile.
Vysledek<void> zkopiruj(const std::string& z, const std::string& kam) {
  Fd in(::open(z.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.fd < 0) return selhani(chybaSystemu("nejde otevřít " + z, errno));
  struct stat s {};
  if (::fstat(in.fd, &s) != 0) return selhani(chybaSystemu("nejde otevřít " + z, errno));
  if (!S_ISREG(s.st_mode)) return selhani(chybaf("{} není obyčejný soubor", z));
  const std::string docasny = kam + ".presun";
  ::unlink(docasny.c_str());  // left by a move that was cut off
  Vysledek<void> r = ok();
  {
    Fd out(::open(docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, s.st_mode & 0777));
    if (out.fd < 0) return selhani(chybaSystemu("nejde vytvořit " + docasny, errno));
    ::fchmod(out.fd, s.st_mode & 0777);
    std::array<char, 65536> buf;
    for (;;) {
      std::size_t n = 0;
      r = ctiVse(in.fd, buf.data(), buf.size(), z, n);
      if (!r || n == 0) break;
      r = zapisVse(out.fd, std::string_view(buf.data(), n), docasny);
      if (!r) break;
    }
    const struct timespec casy[2] = {s.st_atim, s.st_mtim};
    if (r) ::futimens(out.fd, casy);
    if (r && ::fsync(out.fd) != 0) r = selhani(chybaSystemu("zápis " + docasny, errno));
  }
  if (r) {
    if (const int e = prejmenujBezPrepsani(docasny, kam); e != 0)
      r = selhani(chybaSystemu("nejde přejmenovat na " + kam, e));
  }
  if (!r) ::unlink(docasny.c_str());
  return r;
}

// Whether both names lead to one file (a folder reached twice, as when two XDG variables agree).
bool tentyz(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool obsazeno(const Chyba& c) {
  const auto* cislo = jako<CisloChyby>(c);
  return cislo && cislo->cislo == EEXIST;
}

}  // namespace

Vysledek<std::string> presunDoSlozky(const std::string& z, const std::string& slozka) {
  if (auto r = zalozSlozku(slozka); !r) return selhani(r.error());
  const std::filesystem::path p(z);
  const std::string jmeno = p.filename().string(), kmen = p.stem().string(), pripona = p.extension().string();
  for (int i = 1; i < 1000; ++i) {
    const std::string kam = slozka + "/" + (i == 1 ? jmeno : kmen + "-" + std::to_string(i) + pripona);
    int e = prejmenujBezPrepsani(z, kam);
    if (e == EXDEV) {
      struct stat s {};
      if (::lstat(kam.c_str(), &s) == 0) {
        e = EEXIST;
      } else if (auto r = zkopiruj(z, kam); r) {
        // The copy is whole and synced: only now does the original go.
        if (::unlink(z.c_str()) != 0 && errno != ENOENT) return selhani(chybaSystemu("nejde smazat " + z, errno));
        return kam;
      } else if (!obsazeno(r.error())) {
        return selhani(r.error());
      } else {
        e = EEXIST;
      }
    }
    if (e == 0) return kam;
    if (e != EEXIST) return selhani(chybaSystemu(fmt::format("nejde přesunout {} do {}", z, slozka), e));
    if (tentyz(z, kam)) return kam;  // already there
    if (stejnyObsah(z, kam)) {
      if (::unlink(z.c_str()) != 0 && errno != ENOENT) return selhani(chybaSystemu("nejde smazat " + z, errno));
      return kam;
    }
  }
  return selhani(chybaf("nejde přesunout {} do {}: volné jméno chybí", z, slozka));
}

}  // namespace zaklad
