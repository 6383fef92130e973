// The one-transmitter lock: lock files held with flock for as long as they are open, created 0600 so
// that nobody else can open them, let alone hold them.
//
// Root (the service, or a transmitter it starts) holds the machine-wide file under /run/lock. A user's
// transmitter (one-off help) holds the same name in its own run folder (/run/user/<uid>), where no
// other user can plant or hold anything, with the display it sends written in it. Each side, once it
// holds its own file, looks whether the other side's file is held (/proc/locks) and if so lets go:
// two takers at once may both give way, but never both run. Root counts only the file of the user at
// the console, only when this program holds it (any user can hold a file in their own run folder) and
// only for the console's display: any account may run this program on an X server of its own, and
// that must not stop the service's sessions. A file read before its display was written counts.
// /run/lock is writable by everybody, so root does not trust what it finds under its name there:
// anything but its own plain file is removed and the lock made afresh.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "bdeni/bdeni.hpp"
#include "relace/relace.hpp"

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
  struct stat on {
  }, ja{};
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

// ":0", ":0.0", "unix:0.0" are one display; the screen number does not matter.
std::string_view bezObrazovky(std::string_view d) {
  if (d.starts_with("unix:")) d.remove_prefix(4);
  const auto dvojtecka = d.rfind(':');
  if (dvojtecka == std::string_view::npos) return d;
  return d.substr(0, d.find('.', dvojtecka));
}

// The display noted in a user's lock file (a plain file of `vlastnik`; empty when none is noted).
std::string zapsanyDisplej(const std::string& cesta, uid_t vlastnik) {
  const int fd = open(cesta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat s {};
  char buf[256];
  ssize_t n = 0;
  if (fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_uid == vlastnik) n = pread(fd, buf, sizeof buf, 0);
  close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The console user's transmitter holding its lock in its run folder for the console's display.
bool drziKonzole(const MistaZamku& m) {
  if (!m.Konzole) return false;
  const uid_t uid = *m.Konzole;
  const std::string slozka = m.Uzivatele + "/" + std::to_string(uid);
  struct stat s {};
  if (lstat(slozka.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != uid) return false;
  const std::string cesta = slozka + "/" + jmenoZamku();
  if (!drzeny(cesta, uid, true)) return false;
  const std::string displej = zapsanyDisplej(cesta, uid);
  return m.Displej.empty() || displej.empty() || bezObrazovky(displej) == bezObrazovky(m.Displej);
}

}  // namespace

zaklad::Vysledek<Uvolneni> zamkniSoubor(const std::string& cesta, std::string_view obsah) {
  const bool root = geteuid() == 0;
  for (int pokus = 0; pokus < PokusuOSoubor; ++pokus) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    int fd = open(cesta.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = open(cesta.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    if (ftruncate(fd, 0) == 0 && !obsah.empty()) (void)!pwrite(fd, obsah.data(), obsah.size(), 0);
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
    // Only a run folder of our own keeps other users out; without one this session holds no lock of
    // its own, but the service's session still keeps it off the display.
    struct stat s {};
    if (lstat((m.Uzivatele + "/" + std::to_string(ja)).c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ja ||
        (s.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      if (drzeny(m.Spolecny, 0, false)) return zaklad::selhani(ChybaJinaPodpora);
      return Uvolneni([] {});
    }
  }
  auto pust = zamkniSoubor(vlastni, ja == 0 ? std::string_view{} : std::string_view(m.Displej));
  if (!pust) return pust;
  // Root's file is 0600: only root can hold it. A user's display is written before this look, so
  // root, looking after it, sees it or an empty file.
  const bool druhyDrzi = ja == 0 ? drziKonzole(m) : drzeny(m.Spolecny, 0, false);
  if (druhyDrzi) {
    (*pust)();
    return zaklad::selhani(ChybaJinaPodpora);
  }
  return pust;
}

zaklad::Vysledek<Uvolneni> zamkniVysilac() {
  MistaZamku m;
  if (geteuid() == 0) {
    // Nobody signed in at the console (or the console unknown): no user's transmitter counts.
    if (auto k = relace::konzole(); k && *k && (*k)->Uid) {
      m.Konzole = *(*k)->Uid;
      m.Displej = (*k)->Displej;
    }
  } else if (const char* d = std::getenv("DISPLAY")) {
    m.Displej = d;
  }
  return zamkniVysilacNa(m);
}

}  // namespace bdeni
