/*
 * Trades session descriptions through files in a shared folder, one file per key. Each operation
 * opens the folder first, checks its owner and rights on the open descriptor, and then reaches the
 * files relative to that descriptor, so the folder checked is the folder used. Uloz creates the
 * folder when needed and swaps a finished file into place; pockej looks every 200 ms and treats a
 * missing folder or file as not there yet.
 */
#include "signalizace/seznameni.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zaklad/soubor.hpp"

namespace signalizace {

using namespace std::chrono_literals;
using zaklad::Vysledek;

namespace {

constexpr zaklad::Trvani pauza = 200ms;
// 1 MiB, which bounds the memory a foreign file can take.
constexpr std::size_t stropSouboru = 1 << 20;

// Owns a descriptor and closes it once. A move leaves -1 behind, and a negative value, such as a
// failed open, is not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int operator*() const { return fd_; }

 private:
  int fd_;
};

// Creates the folder and any missing parent, each readable by this user only.
Vysledek<void> vytvor(const std::string& adresar) {
  // Works through the path one slash at a time: "/a/b/c" gives "/a", "/a/b" and "/a/b/c". The
  // search starts at 1 to step over a leading slash. Parts that exist are kept with the rights
  // they have.
  for (std::size_t kde = adresar.find('/', 1);; kde = adresar.find('/', kde + 1)) {
    const std::string cast = adresar.substr(0, kde);
    if (!cast.empty() && ::mkdir(cast.c_str(), 0700) != 0 && errno != EEXIST) {
      return zaklad::selhani(zaklad::chybaSystemu("vytvoření složky " + cast, errno));
    }
    if (kde == std::string::npos) return zaklad::ok();
  }
}

// Opens the shared folder. Descriptions planted there would be taken as the other side's, and
// they carry the connection's credentials: so the folder must be a real folder of this user that
// nobody else can write to. `chybi` tells that it does not exist (yet).
Vysledek<Fd> otevriSlozku(const std::string& adresar, bool* chybi = nullptr) {
  // O_NOFOLLOW concerns the last part of the path; links among its parents are still followed.
  Fd fd(::open(adresar.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (*fd < 0) {
    // Saved at once, because the lstat below may overwrite errno.
    const int e = errno;
    if (chybi) *chybi = e == ENOENT;
    if (e == ELOOP || e == ENOTDIR) {
      struct stat st {};
      // The failed open does not tell a link from an ordinary file reliably, so lstat decides
      // which message to give.
      if (::lstat(adresar.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return zaklad::selhani(
            zaklad::chybaf("sdílená složka {} je symbolický odkaz — zadej skutečnou složku", adresar));
      }
      return zaklad::selhani(zaklad::chybaf("sdílená složka {} není složka", adresar));
    }
    return zaklad::selhani(zaklad::chybaSystemu("sdílená složka " + adresar, e));
  }
  struct stat st {};
  if (::fstat(*fd, &st) != 0) return zaklad::selhani(zaklad::chybaSystemu("sdílená složka " + adresar, errno));
  if (st.st_uid != ::geteuid()) {
    return zaklad::selhani(zaklad::chybaf(
        "sdílená složka {} patří jinému uživateli (uid {}) — mohl by podvrhnout popis spojení; zvol vlastní složku",
        adresar, st.st_uid));
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return zaklad::selhani(zaklad::chybaf(
        "do sdílené složky {} smějí zapisovat i jiní uživatelé (práva {:04o}) — mohli by podvrhnout popis spojení; "
        "nastav jí práva 0700 nebo zvol jinou složku",
        adresar, st.st_mode & 07777));
  }
  return fd;
}

Vysledek<std::string> prectiZ(int slozka, const std::string& nazev, const std::string& cesta, bool& chybi) {
  // O_NONBLOCK keeps the open from hanging if a named pipe lies under this name.
  Fd fd(::openat(slozka, nazev.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (*fd < 0) {
    // Set for a missing file alone; the caller keeps waiting on that and gives up on other errors.
    chybi = errno == ENOENT;
    return zaklad::selhani(zaklad::chybaSystemu("čtení " + cesta, errno));
  }
  std::string obsah;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(*fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return zaklad::selhani(zaklad::chybaSystemu("čtení " + cesta, errno));
    if (n == 0) return obsah;
    obsah.append(buf, static_cast<std::size_t>(n));
    // Checked after each block, so at most one buffer beyond the limit is held.
    if (obsah.size() > stropSouboru) return zaklad::selhani(zaklad::chybaf("čtení {}: soubor je příliš velký", cesta));
  }
}

}  // namespace

std::string Soubory::cesta(std::string_view klic) const { return Adresar + "/" + std::string(klic) + ".json"; }

Vysledek<void> Soubory::Uloz(std::string_view klic, const Popis& popis) const {
  if (auto r = vytvor(Adresar); !r) return r;
  auto slozka = otevriSlozku(Adresar);
  if (!slozka) return zaklad::selhani(slozka.error());
  const std::string nazev = std::string(klic) + ".json";
  // The text goes to this side name first. A rename within one folder replaces the target in one
  // step, so a reader finds the old description or the whole new one, never half of it.
  const std::string novy = nazev + ".novy";
  const std::string data = zaklad::zakodujJson(popis, 2);

  // O_TRUNC clears what an interrupted earlier write may have left under the side name.
  Fd fd(::openat(**slozka, novy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (*fd < 0) return zaklad::selhani(zaklad::chybaSystemu("zápis " + cesta(klic) + ".novy", errno));
  for (std::size_t hotovo = 0; hotovo < data.size();) {
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    const ssize_t n = ::write(*fd, data.data() + hotovo, data.size() - hotovo);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return zaklad::selhani(zaklad::chybaSystemu("zápis " + cesta(klic) + ".novy", errno));
    hotovo += static_cast<std::size_t>(n);
  }
  if (::renameat(**slozka, novy.c_str(), **slozka, nazev.c_str()) != 0) {
    return zaklad::selhani(zaklad::chybaSystemu("přejmenování na " + cesta(klic), errno));
  }
  return zaklad::ok();
}

Vysledek<void> Soubory::Smaz(std::string_view klic) const {
  bool chybi = false;
  auto slozka = otevriSlozku(Adresar, &chybi);
  // No folder means nothing is stored, which is what the caller wants; a missing file below counts
  // as success too.
  if (!slozka) return chybi ? zaklad::ok() : Vysledek<void>(zaklad::selhani(slozka.error()));
  const std::string nazev = std::string(klic) + ".json";
  if (::unlinkat(**slozka, nazev.c_str(), 0) != 0 && errno != ENOENT) {
    return zaklad::selhani(zaklad::chybaSystemu("smazání " + cesta(klic), errno));
  }
  return zaklad::ok();
}

Vysledek<Popis> Soubory::pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat, const Vyber& vyber,
                                std::stop_token stop) const {
  zaklad::Hodiny& h = *hodiny_;
  const zaklad::Okamzik konec = h.ted() + cekat;
  const std::string nazev = std::string(klic) + ".json";
  // Every `continue` passes through this sleep. Its result can be ignored because the stop is the
  // first thing checked in the next round.
  for (;; h.spi(pauza, stop)) {
    if (stop.stop_requested()) return zaklad::selhani(Preruseno);
    if (h.ted() >= konec)
      return zaklad::selhani(zaklad::chybaf("druhá strana se do {} neozvala", zaklad::trvani(cekat)));
    bool chybi = false;
    // Opened anew each round: the other side may create the folder during the wait, and its rights
    // are checked again each time.
    auto slozka = otevriSlozku(Adresar, &chybi);
    if (!slozka) {
      if (chybi) continue;
      return zaklad::selhani(slozka.error());
    }
    struct stat st {};
    // If the file is missing, this test is passed over and prectiZ reports it through `chybi`.
    if (odKdy != zaklad::Cas{} && ::fstatat(**slozka, nazev.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const zaklad::Cas zmeneno(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
      // No tolerance here, unlike the service: a file changed even just before odKdy is passed
      // over.
      if (zmeneno < odKdy) continue;
    }
    auto obsah = prectiZ(**slozka, nazev, cesta(klic), chybi);
    if (!obsah) {
      if (chybi) continue;
      return zaklad::selhani(obsah.error());
    }
    Popis p;
    // Undecodable: caught between two writes of a foreign writer; look again.
    if (!zaklad::dekodujJson(*obsah, p)) continue;
    // A declined description stays in place and is read and offered again in the next round.
    if (!vyber || vyber(p)) return p;
  }
}

}  // namespace signalizace
