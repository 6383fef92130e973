// Opening a file that a caller of the socket names, with that caller's rights.
//
// The service runs as root, so a check of the caller's rights made by the service itself (mode bits,
// then open) would miss ACLs and security modules and leave a gap between check and open. Instead a
// short-lived child takes the caller's user and groups and opens the file itself: the kernel then
// grants exactly what the caller may read, along the whole path. The child hands the open
// descriptor back over a socket pair and ends.
//
// The child walks the path one part at a time, each opened relative to the folder before it without
// following links, so what it checks is what it opens. A link on the way is followed only when root
// owns it and it lies in a folder owned by root that nobody else may write to (or whose sticky bit
// keeps others from replacing root's entries), like /bin → usr/bin; the last part is never a link.
//
// The child copies the service's memory but runs no other thread: between fork and _exit it uses only
// system calls and buffers on its stack.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "sprava/sprava.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace sprava {

namespace {

// How long the child may take (a file system that hangs must not hold the handler forever).
constexpr int LhutaDitete = 10'000;  // ms
constexpr int NejvyseOdkazu = 40;

enum class Konec : std::int32_t {
  Otevreno = 0,
  Chyba = 1,       // a system call failed (cislo)
  Odkaz = 2,       // the last part is a link
  CiziOdkaz = 3,   // a link on the way that someone else than root could have put there
  NeniSoubor = 4,  // not a regular file
  Identita = 5,    // the caller's user or groups could not be taken (cislo)
};

struct Zprava {
  Konec konec = Konec::Chyba;
  std::int32_t cislo = 0;
};

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void vymen(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
  int pust() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

bool odkazSpravce(const struct stat& odkaz, const struct stat& slozka) {
  if (odkaz.st_uid != 0 || slozka.st_uid != 0) return false;
  return (slozka.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (slozka.st_mode & S_ISVTX) != 0;
}

// The rest of the path still to walk, in a buffer of its own (no allocation in the child).
struct Zbytek {
  char text[2 * PATH_MAX + 2];
  std::size_t od = 0;

  bool nastav(const char* a, std::size_t na, const char* b, std::size_t nb) {
    if (na + nb + 1 > sizeof text) return false;
    char nove[sizeof text];
    std::memcpy(nove, a, na);
    std::memcpy(nove + na, b, nb);
    nove[na + nb] = '\0';
    std::memcpy(text, nove, na + nb + 1);
    od = 0;
    return true;
  }
  // The next part (without "/" and "."), and whether nothing follows it.
  bool dalsi(char* cast, std::size_t& delka, bool& posledni, int& chyba) {
    for (;;) {
      while (text[od] == '/') ++od;
      if (text[od] == '\0') return false;
      const char* z = text + od;
      const char* k = std::strchr(z, '/');
      const std::size_t n = k ? static_cast<std::size_t>(k - z) : std::strlen(z);
      od += n;
      if (n == 1 && z[0] == '.') continue;
      if (n > NAME_MAX) {
        chyba = ENAMETOOLONG;
        return false;
      }
      std::memcpy(cast, z, n);
      cast[n] = '\0';
      delka = n;
      posledni = text[od] == '\0';
      return true;
    }
  }
};

Zprava projdi(const char* cesta, int& vysledek) {
  Zbytek zbyva;
  if (!zbyva.nastav(cesta, std::strlen(cesta), "", 0)) return {Konec::Chyba, ENAMETOOLONG};
  Fd slozka(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (slozka.fd < 0) return {Konec::Chyba, errno};
  int odkazu = 0;
  char cast[NAME_MAX + 1];
  for (;;) {
    std::size_t delka = 0;
    bool posledni = false;
    int chyba = 0;
    if (!zbyva.dalsi(cast, delka, posledni, chyba)) {
      // The path ends in a folder ("/", "/tmp/", "/tmp/.").
      return chyba ? Zprava{Konec::Chyba, chyba} : Zprava{Konec::NeniSoubor, 0};
    }
    if (posledni) {
      // O_NONBLOCK: a FIFO must not hold the child; it is refused below anyway.
      Fd f(::openat(slozka.fd, cast, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (f.fd < 0) return errno == ELOOP ? Zprava{Konec::Odkaz, 0} : Zprava{Konec::Chyba, errno};
      struct stat st {};
      if (::fstat(f.fd, &st) != 0) return {Konec::Chyba, errno};
      if (!S_ISREG(st.st_mode)) return {Konec::NeniSoubor, 0};
      vysledek = f.pust();
      return {Konec::Otevreno, 0};
    }
    Fd dalsi(::openat(slozka.fd, cast, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (dalsi.fd < 0) return {Konec::Chyba, errno};
    struct stat st {};
    if (::fstat(dalsi.fd, &st) != 0) return {Konec::Chyba, errno};
    if (S_ISLNK(st.st_mode)) {
      struct stat sl {};
      if (::fstat(slozka.fd, &sl) != 0) return {Konec::Chyba, errno};
      if (!odkazSpravce(st, sl)) return {Konec::CiziOdkaz, 0};
      if (++odkazu > NejvyseOdkazu) return {Konec::Chyba, ELOOP};
      char cil[PATH_MAX];
      const ssize_t n = ::readlinkat(dalsi.fd, "", cil, sizeof cil);
      if (n < 0) return {Konec::Chyba, errno};
      if (static_cast<std::size_t>(n) >= sizeof cil) return {Konec::Chyba, ENAMETOOLONG};
      // The link's target takes its place in front of the rest of the path.
      const char* zbytek = zbyva.text + zbyva.od;
      if (!zbyva.nastav(cil, static_cast<std::size_t>(n), zbytek, std::strlen(zbytek))) {
        return {Konec::Chyba, ENAMETOOLONG};
      }
      if (n > 0 && cil[0] == '/') {
        slozka.vymen(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (slozka.fd < 0) return {Konec::Chyba, errno};
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return {Konec::Chyba, ENOTDIR};
    slozka.vymen(dalsi.pust());
  }
}

void posli(int sok, Zprava z, int fd) {
  iovec io{&z, sizeof z};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char ridici[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    m.msg_control = ridici;
    m.msg_controllen = sizeof ridici;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  while (::sendmsg(sok, &m, MSG_NOSIGNAL) < 0 && errno == EINTR) {}
}

[[noreturn]] void dite(int sok, const roura::Volajici& kdo, const char* cesta, pid_t rodic) {
  // Nothing of the service's but the answer's socket goes on as the caller.
  if (sok > 3) ::close_range(3, static_cast<unsigned>(sok) - 1, 0);
  ::close_range(static_cast<unsigned>(sok) + 1, ~0U, 0);
  ::prctl(PR_SET_DUMPABLE, 0);
  if (::setgroups(kdo.Skupiny.size(), kdo.Skupiny.data()) != 0 || ::setresgid(kdo.Gid, kdo.Gid, kdo.Gid) != 0 ||
      ::setresuid(kdo.Uid, kdo.Uid, kdo.Uid) != 0) {
    posli(sok, {Konec::Identita, errno}, -1);
    ::_exit(1);
  }
  // After the change of user, which clears both: nobody attaches to the child, and it dies with the
  // service (which may have died before the signal was armed).
  ::prctl(PR_SET_DUMPABLE, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != rodic) ::_exit(1);
  int fd = -1;
  const Zprava z = projdi(cesta, fd);
  posli(sok, z, fd);
  ::_exit(0);
}

void pockejNaDite(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

zaklad::Chyba prilisVelky(const std::string& cesta, std::size_t strop) {
  return zaklad::chybaf("soubor {} je větší než {} MiB", cesta, strop >> 20);
}

zaklad::Chyba nejdeOtevrit(const std::string& cesta, int cislo) {
  const auto c = zaklad::chybaCisla(cislo);
  return zaklad::obalf(c, "soubor {} nejde otevřít: {}", cesta, c.text());
}

}  // namespace

PredanySoubor::~PredanySoubor() {
  if (fd_ >= 0) ::close(fd_);
}

PredanySoubor::PredanySoubor(PredanySoubor&& o) noexcept
    : Cesta(std::move(o.Cesta)), Velikost(o.Velikost), Strop(o.Strop), fd_(o.fd_) {
  o.fd_ = -1;
}

zaklad::Vysledek<PredanySoubor> otevriJakoVolajici(const roura::Volajici& kdo, const std::string& cesta,
                                                   std::size_t strop) {
  if (cesta.empty() || cesta.front() != '/') {
    return zaklad::selhani(zaklad::chybaf("cesta {} není absolutní", zaklad::uvozovky(cesta)));
  }
  if (cesta.find('\0') != std::string::npos) return zaklad::selhani(nejdeOtevrit(zaklad::uvozovky(cesta), EINVAL));

  int par[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, par) != 0) {
    return zaklad::selhani(nejdeOtevrit(cesta, errno));
  }
  Fd nase(par[0]), jeho(par[1]);
  const pid_t ja = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return zaklad::selhani(nejdeOtevrit(cesta, errno));
  if (pid == 0) dite(jeho.fd, kdo, cesta.c_str(), ja);
  jeho.vymen(-1);

  pollfd p{nase.fd, POLLIN, 0};
  int n;
  while ((n = ::poll(&p, 1, LhutaDitete)) < 0 && errno == EINTR) {}
  if (n == 0) {
    ::kill(pid, SIGKILL);
    pockejNaDite(pid);
    return zaklad::selhani(zaklad::chybaf("soubor {} se nepodařilo otevřít do {} s", cesta, LhutaDitete / 1000));
  }
  Zprava z;
  iovec io{&z, sizeof z};
  alignas(cmsghdr) char ridici[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = ridici;
  m.msg_controllen = sizeof ridici;
  ssize_t precteno;
  while ((precteno = ::recvmsg(nase.fd, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
  const int chybaCteni = errno;
  pockejNaDite(pid);
  Fd soubor;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      soubor.vymen(fd);
    }
  }
  if (precteno < 0) return zaklad::selhani(nejdeOtevrit(cesta, chybaCteni));
  if (precteno != static_cast<ssize_t>(sizeof z)) {
    return zaklad::selhani(zaklad::chybaf("soubor {} se nepodařilo otevřít", cesta));
  }
  switch (z.konec) {
    case Konec::Otevreno: break;
    case Konec::Odkaz: return zaklad::selhani(zaklad::chybaf("soubor {} je odkaz, ne obyčejný soubor", cesta));
    case Konec::CiziOdkaz:
      return zaklad::selhani(
          zaklad::chybaf("cesta {} vede přes odkaz, který může změnit i jiný uživatel než root", cesta));
    case Konec::NeniSoubor: return zaklad::selhani(zaklad::chybaf("{} není obyčejný soubor", cesta));
    case Konec::Identita: {
      const auto c = zaklad::chybaCisla(z.cislo);
      return zaklad::selhani(zaklad::obalf(c, "práva volajícího nejde převzít: {}", c.text()));
    }
    default: return zaklad::selhani(nejdeOtevrit(cesta, z.cislo));
  }
  if (soubor.fd < 0) return zaklad::selhani(zaklad::chybaf("soubor {} se nepodařilo otevřít", cesta));
  struct stat st {};
  if (::fstat(soubor.fd, &st) != 0) return zaklad::selhani(nejdeOtevrit(cesta, errno));
  if (!S_ISREG(st.st_mode)) return zaklad::selhani(zaklad::chybaf("{} není obyčejný soubor", cesta));
  if (static_cast<std::uint64_t>(st.st_size) > strop) return zaklad::selhani(prilisVelky(cesta, strop));
  return PredanySoubor(cesta, soubor.pust(), static_cast<std::uint64_t>(st.st_size), strop);
}

zaklad::Vysledek<void> zkopiruj(const PredanySoubor& zdroj, const std::string& cil) {
  // A new file only: never into one that something else (a checked build) already is.
  Fd ven(::open(cil.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (ven.fd < 0) return zaklad::selhani(zaklad::chybaSystemu("soubor " + cil + " nejde založit", errno));
  auto selhalo = [&](zaklad::Chyba c) {
    ven.vymen(-1);
    ::unlink(cil.c_str());
    return zaklad::selhani(std::move(c));
  };
  if (::fchmod(ven.fd, 0700) != 0) return selhalo(zaklad::chybaSystemu("soubor " + cil, errno));
  std::vector<char> buf(64u << 10);
  std::uint64_t hotovo = 0;
  for (;;) {
    const ssize_t n = ::pread(zdroj.fd(), buf.data(), buf.size(), static_cast<off_t>(hotovo));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return selhalo(zaklad::chybaSystemu("čtení " + zdroj.Cesta, errno));
    if (n == 0) break;
    // The file may have grown since it was opened.
    if (hotovo + static_cast<std::uint64_t>(n) > zdroj.Strop) return selhalo(prilisVelky(zdroj.Cesta, zdroj.Strop));
    for (ssize_t zapsano = 0; zapsano < n;) {
      const ssize_t w = ::write(ven.fd, buf.data() + zapsano, static_cast<std::size_t>(n - zapsano));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return selhalo(zaklad::chybaSystemu("zápis " + cil, errno));
      zapsano += w;
    }
    hotovo += static_cast<std::uint64_t>(n);
  }
  if (::fsync(ven.fd) != 0) return selhalo(zaklad::chybaSystemu("zápis " + cil, errno));
  const int fd = ven.pust();
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(cil.c_str());
    return zaklad::selhani(zaklad::chybaSystemu("zápis " + cil, e));
  }
  return zaklad::ok();
}

}  // namespace sprava
