// The signed-in user's sound server for the service's root programs. The paths lie in folders the
// user controls, so every step is checked against the user's own files: a link or a file of another
// user would let the user steer root to someone else's sound or secrets.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "relace/relace.hpp"

namespace relace {

namespace {

// PulseAudio's cookie is exactly this long.
constexpr std::size_t DelkaSusenky = 256;

bool jeUzivatele(const std::string& cesta, mode_t druh, uid_t uid, bool iRoota) {
  struct stat st {};
  return ::lstat(cesta.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == druh &&
         (st.st_uid == uid || (iRoota && st.st_uid == 0));
}

// `nazev` in `slozka` when it is the user's own of that kind (never through a link); -1 otherwise.
int otevriUzivatele(int slozka, const char* nazev, int priznaky, mode_t druh, uid_t uid) {
  const int fd = ::openat(slozka, nazev, priznaky | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != druh || st.st_uid != uid) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The user's cookie (~/.config/pulse/cookie, or the older ~/.pulse-cookie), empty when there is none.
std::string susenka(const Identita& kdo) {
  const int domov = otevriUzivatele(AT_FDCWD, kdo.Domov.c_str(), O_RDONLY | O_DIRECTORY, S_IFDIR, kdo.Uid);
  if (domov < 0) return {};
  const std::vector<std::vector<const char*>> cesty = {{".config", "pulse", "cookie"}, {".pulse-cookie"}};
  std::string obsah;
  for (const auto& cesta : cesty) {
    int fd = ::dup(domov);
    for (std::size_t i = 0; i < cesta.size() && fd >= 0; ++i) {
      const bool posledni = i + 1 == cesta.size();
      const int dalsi = otevriUzivatele(fd, cesta[i], posledni ? O_RDONLY : O_RDONLY | O_DIRECTORY,
                                        posledni ? S_IFREG : S_IFDIR, kdo.Uid);
      ::close(fd);
      fd = dalsi;
    }
    if (fd < 0) continue;
    char buf[DelkaSusenky + 1];
    ssize_t n;
    do { n = ::read(fd, buf, sizeof buf); } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n == static_cast<ssize_t>(DelkaSusenky)) {
      obsah.assign(buf, DelkaSusenky);
      break;
    }
  }
  ::close(domov);
  return obsah;
}

}  // namespace

std::optional<ZvukUzivatele> zvukUzivatele(const Relace& r) {
  if (!r.Uid || r.Beh.empty() || r.Beh[0] != '/') return std::nullopt;
  const uid_t uid = *r.Uid;
  const std::string socket = r.Beh + "/pulse/native";
  if (!jeUzivatele(r.Beh, S_IFDIR, uid, true) || !jeUzivatele(r.Beh + "/pulse", S_IFDIR, uid, true) ||
      !jeUzivatele(socket, S_IFSOCK, uid, false)) {
    return std::nullopt;
  }
  ZvukUzivatele z{.Server = "unix:" + socket};
  auto kdo = identitaUzivatele(uid);
  if (!kdo) return z;
  const std::string obsah = susenka(*kdo);
  if (obsah.empty()) return z;
  // The copy is the service's own: what the child reads cannot be swapped by the user meanwhile.
  const int fd = ::memfd_create("vorlanex-susenka", MFD_CLOEXEC);
  if (fd < 0) return z;
  auto drzi = std::shared_ptr<const int>(new int(fd), [](const int* f) {
    ::close(*f);
    delete f;
  });
  if (::write(fd, obsah.data(), obsah.size()) != static_cast<ssize_t>(obsah.size())) return z;
  z.Susenka = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
  z.drzi = std::move(drzi);
  return z;
}

std::optional<ZvukUzivatele> zvukKonzole() {
  auto k = konzole();
  if (!k || !*k) return std::nullopt;
  return zvukUzivatele(**k);
}

}  // namespace relace
