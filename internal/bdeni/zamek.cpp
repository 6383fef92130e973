// The one-transmitter lock: lock files held with flock for as long as they are open, created 0600 so
// that nobody else can open them, let alone hold them.
//
// Root (the service, or a transmitter it starts) holds the machine-wide file under /run/lock. A user's
// transmitter (one-off help) holds the same name in its own run folder (/run/user/<uid>), where no
// other user can plant or hold anything. Each side, once it holds its own file, looks whether the
// other side's file is held (/proc/locks) and if so lets go: two takers at once may both give way, but
// never both run. Root counts a user's file only when this program holds it: any user can hold a
// file in their own run folder. /run/lock is writable by everybody, so root does not trust what it finds under its
// name there: anything but its own plain file is removed and the lock made afresh.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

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
  return S_ISREG(s.st_mode) && s.st_nlink == 1 && s.st_uid == geteuid() && (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The name of the lock file in every folder it is made in.
std::string jmenoZamku() {
  const std::string_view c = CestaZamkuVysilace;
  return std::string(c.substr(c.rfind('/') + 1));
}

// The same program file as ours.
bool tentyzProgram(const std::string& pid) {
  struct stat on {}, ja {};
  return stat(("/proc/" + pid + "/exe").c_str(), &on) == 0 && stat("/proc/self/exe", &ja) == 0 &&
         on.st_dev == ja.st_dev && on.st_ino == ja.st_ino;
}

// A plain file of `vlastnik` at `cesta` that some process holds a flock on (per the kernel's list);
// with `jenNas` only one running this program counts.
bool drzeny(const std::string& cesta, uid_t vlastnik, bool jenNas) {
  struct stat s {};
  if (lstat(cesta.c_str(), &s) != 0 || !S_ISREG(s.st_mode) || s.st_uid != vlastnik) return false;
  std::ifstream f("/proc/locks");
  for (std::string radek; std::getline(f, radek);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream r(radek);
    std::string cislo, druh, rada, typ, pid, soubor;
    if (!(r >> cislo >> druh) || druh != "FLOCK" || !(r >> rada >> typ >> pid >> soubor)) continue;
    unsigned hlavni = 0, vedlejsi = 0;
    unsigned long long inode = 0;
    if (std::sscanf(soubor.c_str(), "%x:%x:%llu", &hlavni, &vedlejsi, &inode) != 3) continue;
    if (hlavni == major(s.st_dev) && vedlejsi == minor(s.st_dev) && inode == s.st_ino &&
        (!jenNas || tentyzProgram(pid))) {
      return true;
    }
  }
  return false;
}

// A user's transmitter holding its lock in its run folder (named by its uid) under `uzivatele`.
bool drziUzivatel(const std::string& uzivatele) {
  DIR* d = opendir(uzivatele.c_str());
  if (!d) return false;
  bool drzi = false;
  while (dirent* e = readdir(d)) {
    char* konec = nullptr;
    const unsigned long uid = std::strtoul(e->d_name, &konec, 10);
    if (!*e->d_name || *konec) continue;
    const std::string slozka = uzivatele + "/" + e->d_name;
    struct stat s {};
    if (lstat(slozka.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != uid) continue;
    if (drzeny(slozka + "/" + jmenoZamku(), static_cast<uid_t>(uid), true)) {
      drzi = true;
      break;
    }
  }
  closedir(d);
  return drzi;
}

}  // namespace

zaklad::Vysledek<Uvolneni> zamkniSoubor(const std::string& cesta) {
  const bool root = geteuid() == 0;
  for (int pokus = 0; pokus < PokusuOSoubor; ++pokus) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    int fd = open(cesta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = open(cesta.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) fchmod(fd, 0600);
    }
    if (fd < 0 && errno == ELOOP && root) {
      unlink(cesta.c_str());
      continue;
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
      // Planted by someone else: root may take the name back, a user leaves it be.
      if (!root) return zaklad::selhani(neduveryhodny(cesta, s));
      unlink(cesta.c_str());
      continue;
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

zaklad::Vysledek<Uvolneni> zamkniVysilacNa(const MistaZamku& m) {
  const uid_t ja = geteuid();
  const std::string vlastni = ja == 0 ? m.Spolecny : m.Uzivatele + "/" + std::to_string(ja) + "/" + jmenoZamku();
  if (ja != 0) {
    // Only a run folder of our own keeps other users out; without one the session runs unguarded.
    struct stat s {};
    if (lstat((m.Uzivatele + "/" + std::to_string(ja)).c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ja ||
        (s.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return Uvolneni([] {});
    }
  }
  auto pust = zamkniSoubor(vlastni);
  if (!pust) return pust;
  // Root's file is 0600: only root can hold it.
  const bool druhyDrzi = ja == 0 ? drziUzivatel(m.Uzivatele) : drzeny(m.Spolecny, 0, false);
  if (druhyDrzi) {
    (*pust)();
    return zaklad::selhani(ChybaJinaPodpora);
  }
  return pust;
}

zaklad::Vysledek<Uvolneni> zamkniVysilac() {
  if (const char* v = std::getenv("VORLANEX_VIC_VYSILACU"); v && std::strcmp(v, "1") == 0) return Uvolneni([] {});
  return zamkniVysilacNa(MistaZamku{});
}

}  // namespace bdeni
