// The one-transmitter lock: a lock file under /run/lock held with flock for as long as it is open.
// The directory is writable by everybody, so the file is never followed through a link, must be a
// plain file with one name, owned by root or by us, and writable by nobody else.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "bdeni/bdeni.hpp"

namespace bdeni {

const zaklad::Chyba ChybaJinaPodpora = zaklad::Chyba::pevna("na tomhle počítači už běží jiná vzdálená podpora");

namespace {

constexpr int PokusuOSoubor = 8;  // rounds when the file changes under our hands

zaklad::Chyba neduveryhodny(const std::string& cesta, const struct stat& s) {
  return zaklad::chybaf("zámek vysílače {} nemá bezpečného vlastníka a práva (vlastník {}, práva {:04o}), nepoužiji ho",
                        cesta, s.st_uid, s.st_mode & 07777);
}

bool duveryhodny(const struct stat& s) {
  return S_ISREG(s.st_mode) && s.st_nlink == 1 && (s.st_uid == 0 || s.st_uid == geteuid()) &&
         (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

zaklad::Vysledek<Uvolneni> zamkniSoubor(const std::string& cesta) {
  for (int pokus = 0; pokus < PokusuOSoubor; ++pokus) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    int fd = open(cesta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = open(cesta.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      // Readable by all, so a party with fewer rights can still take it after us.
      if (fd >= 0) fchmod(fd, 0644);
    }
    if (fd < 0) {
      // Another party's file we may not open is held by someone above us.
      if (errno == EACCES || errno == EPERM) return zaklad::selhani(ChybaJinaPodpora);
      if (errno == ELOOP) return zaklad::selhani(zaklad::chybaf("zámek vysílače {} je odkaz, nepoužiji ho", cesta));
      return Uvolneni([] {});  // no lock can be made here: the session runs unguarded
    }
    struct stat s {};
    if (fstat(fd, &s) != 0) {
      close(fd);
      return Uvolneni([] {});
    }
    if (!duveryhodny(s)) {
      close(fd);
      return zaklad::selhani(neduveryhodny(cesta, s));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      close(fd);
      if (e == EWOULDBLOCK) return zaklad::selhani(ChybaJinaPodpora);
      return Uvolneni([] {});
    }
    // The previous holder may have removed the name between our open and our flock.
    struct stat podJmenem {};
    if (lstat(cesta.c_str(), &podJmenem) != 0 || podJmenem.st_dev != s.st_dev || podJmenem.st_ino != s.st_ino) {
      close(fd);
      continue;
    }
    struct Drzeny {
      int fd;
      std::string cesta;
      std::once_flag jednou;
    };
    auto z = std::make_shared<Drzeny>();
    z->fd = fd;
    z->cesta = cesta;
    return Uvolneni([z] {
      std::call_once(z->jednou, [&] {
        // Removed while still held, so nobody takes a name that is about to go.
        unlink(z->cesta.c_str());
        close(z->fd);
      });
    });
  }
  return Uvolneni([] {});
}

zaklad::Vysledek<Uvolneni> zamkniVysilac() {
  if (const char* v = std::getenv("VORLANEX_VIC_VYSILACU"); v && std::strcmp(v, "1") == 0) return Uvolneni([] {});
  return zamkniSoubor(std::string(CestaZamkuVysilace));
}

}  // namespace bdeni
