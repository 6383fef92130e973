// The platform-free pieces: texts, names, paths, hashing and the parsers of system files.
#include "soubory/soubory.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "zaklad/soubor.hpp"

namespace soubory {

const zaklad::Chyba ErrNeznameMisto = zaklad::Chyba::pevna("neznámé místo");
const zaklad::Chyba ErrNeniAdresar = zaklad::Chyba::pevna("cesta nevede na adresář");
const zaklad::Chyba ErrKratsi = zaklad::Chyba::pevna("soubor je kratší, než se čekalo");
const zaklad::Chyba ErrNikdoPrihlaseny = zaklad::Chyba::pevna("u počítače není nikdo přihlášený");
const zaklad::Chyba ErrSlozkyNemazou = zaklad::Chyba::pevna("složky se zatím nemažou, jen soubory");
// OtevriSlozku wraps this one with the path up to the link in front, so the text a user sees can
// be longer than this constant.
const zaklad::Chyba ErrOdkazVCeste = zaklad::Chyba::pevna("cesta vede přes symbolický odkaz, ten se nenásleduje");

namespace {

// Calls f with each line, without its newline. An inner empty line is passed on as an empty view,
// but a final newline adds no extra line: "a\n\nb\n" gives "a", "" and "b". The views point into
// obsah, so f must copy whatever it keeps.
template <class F>
void proKazdyRadek(std::string_view obsah, F f) {
  std::size_t i = 0;
  while (i < obsah.size()) {
    std::size_t konec = obsah.find('\n', i);
    if (konec == std::string_view::npos) konec = obsah.size();
    f(obsah.substr(i, konec - i));
    i = konec + 1;
  }
}

}  // namespace

zaklad::Chyba chybaSystemu(std::string_view kontext, int cislo) {
  std::string text(zaklad::textCisla(cislo));
  // textCisla returned no text for this number, so the system's own text stands in, with the
  // number beside it.
  if (text.empty()) text = fmt::format("chyba systému {} ({})", cislo, std::strerror(cislo));
  return zaklad::Chyba::sDetailem(kontext.empty() ? text : fmt::format("{}: {}", kontext, text), ChybaSystemu{cislo});
}

Popisovac::~Popisovac() { zavri(); }

Popisovac& Popisovac::operator=(Popisovac&& p) noexcept {
  if (this != &p) {
    // The descriptor held so far is closed first, or it would leak. The self-check above matters:
    // without it zavri would close the very descriptor that is to be kept.
    zavri();
    fd_ = std::exchange(p.fd_, -1);
  }
  return *this;
}

int Popisovac::zavri() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 before the close, so a second call or the destructor does nothing, even after a
  // failed close. Closing the same number twice could hit a file opened in the meantime.
  const int r = ::close(std::exchange(fd_, -1));
  // On Linux an interrupted close has already released the descriptor, so EINTR counts as success
  // and must not be retried.
  return r == 0 || errno == EINTR ? 0 : errno;
}

bool BezpecneJmeno(std::string_view jmeno) {
  // A NUL would cut the name short at c_str(), and the system call would act on another name than
  // the one checked here. The length counts bytes, not characters.
  return !jmeno.empty() && jmeno != "." && jmeno != ".." && jmeno.size() <= 255 &&
         jmeno.find('/') == std::string_view::npos && jmeno.find('\0') == std::string_view::npos;
}

// Works on the text alone and never asks the disk. "/a/./b//../c" collects a and b, drops b at
// "..", then adds c and gives "/a/c". The parts are views into cesta and are copied only when
// joined.
std::string Vycisti(std::string_view cesta) {
  if (cesta.empty()) return ".";
  const bool absolutni = cesta.front() == '/';
  std::vector<std::string_view> casti;
  std::size_t i = 0;
  while (i <= cesta.size()) {
    std::size_t j = cesta.find('/', i);
    if (j == std::string_view::npos) j = cesta.size();
    const std::string_view c = cesta.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      // A ".." cancels the part before it. With nothing left to cancel it is dropped in an
      // absolute path ("/.." gives "/") and kept in a relative one ("a/../../b" gives "../b").
      if (!casti.empty() && casti.back() != "..") {
        casti.pop_back();
      } else if (!absolutni) {
        casti.push_back(c);
      }
    } else {
      casti.push_back(c);
    }
    i = j + 1;
  }
  std::string r = absolutni ? "/" : "";
  for (std::size_t k = 0; k < casti.size(); ++k) {
    if (k) r += '/';
    r += casti[k];
  }
  // A relative path that cancels out, such as "a/..", leaves nothing and becomes ".".
  return r.empty() ? "." : r;
}

std::string Nadrazeny(std::string_view cesta) {
  if (cesta.empty()) return {};
  const std::string c = Vycisti(cesta);
  const auto lomitko = c.rfind('/');
  std::string rodic = lomitko == std::string::npos ? "." : lomitko == 0 ? "/" : c.substr(0, lomitko);
  // "/" and "." come out as their own parent, and that turns into the empty path, the level of the
  // disks. Otherwise "/home/x" gives "/home", and "/home" gives "/".
  return rodic == c ? std::string() : rodic;
}

std::string Krok(std::string_view zaklad, std::string_view krok) {
  if (krok.empty()) return std::string(zaklad);
  if (krok == "..") return Nadrazeny(zaklad);
  if (zaklad.empty()) return Vycisti(krok);  // a disk's mount point
  // The step is always appended, even when it starts with a slash: "/a" and "/b" give "/a/b".
  // Cleaning also removes the doubled slash that a base of "/" produces.
  return Vycisti(std::string(zaklad) + "/" + std::string(krok));
}

std::string Velikost(std::uint64_t bajty) {
  if (bajty < 1000) return fmt::format("{} B", bajty);
  static constexpr const char* jednotky[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double v = static_cast<double>(bajty);
  std::size_t j = 0;
  v /= 1000;
  // The unit is chosen from the unrounded value, so 999999 bytes stay at 999.999 and print as
  // "1000 kB", not "1,0 MB". The largest 64-bit number ends at about 18,4 EB, within the table.
  while (v >= 1000 && j + 1 < std::size(jednotky)) {
    v /= 1000;
    ++j;
  }
  std::string cislo = v >= 100 ? fmt::format("{:.0f}", v) : fmt::format("{:.1f}", v);
  for (char& c : cislo)
    if (c == '.') c = ',';
  return cislo + " " + jednotky[j];
}

std::string slozkaZUserDirs(std::string_view obsah, const std::string& domov, int misto) {
  static constexpr const char* klice[] = {"XDG_DOWNLOAD_DIR", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"};
  static constexpr const char* nahradni[] = {"Downloads", "Desktop", "Documents"};
  if (misto < 2 || misto > 4) return {};
  // Both tables start at place 2, so place 2 takes index 0 and place 4 index 2.
  const std::string_view klic = klice[misto - 2];
  std::string nalezeno;
  proKazdyRadek(obsah, [&](std::string_view radek) {
    while (!radek.empty() && (radek.front() == ' ' || radek.front() == '\t')) radek.remove_prefix(1);
    // Inside the lambda, return skips only the current line. A longer key that merely begins with
    // klic is dropped below, because only blanks may stand between the key and "=".
    if (!radek.starts_with(klic)) return;
    radek.remove_prefix(klic.size());
    while (!radek.empty() && (radek.front() == ' ' || radek.front() == '\t')) radek.remove_prefix(1);
    if (!radek.starts_with("=")) return;
    radek.remove_prefix(1);
    while (!radek.empty() && (radek.front() == ' ' || radek.front() == '\t')) radek.remove_prefix(1);
    if (!radek.starts_with('"')) return;
    radek.remove_prefix(1);
    // The value is quoted and may escape characters with a backslash; only "$HOME/..." or an
    // absolute path counts, nothing else is expanded.
    std::string hodnota;
    bool uzavreno = false;
    for (std::size_t k = 0; k < radek.size(); ++k) {
      // The character after a backslash is taken as it is, so an escaped quote does not end the
      // value. A backslash at the very end of the line is kept, but such a line has no closing
      // quote and is ignored.
      if (radek[k] == '\\' && k + 1 < radek.size()) {
        hodnota += radek[++k];
      } else if (radek[k] == '"') {
        uzavreno = true;
        break;
      } else {
        hodnota += radek[k];
      }
    }
    if (!uzavreno) return;
    // The slash in the test keeps "$HOMER/x" out. Cutting 5 characters removes "$HOME", so with
    // the home "/home/x" the value "$HOME/Data" gives "/home/x/Data". A later valid line for the
    // same key replaces an earlier one.
    if (hodnota == "$HOME" || hodnota.starts_with("$HOME/")) {
      nalezeno = Vycisti(domov + hodnota.substr(5));
    } else if (hodnota.starts_with('/')) {
      nalezeno = Vycisti(hodnota);
    }
  });
  if (!nalezeno.empty()) return nalezeno;
  return Vycisti(domov + "/" + nahradni[misto - 2]);
}

namespace {

// A mountinfo field with its octal escapes (\040 for a space) decoded.
std::string dekoduj(std::string_view pole) {
  std::string r;
  for (std::size_t i = 0; i < pole.size(); ++i) {
    if (pole[i] == '\\' && i + 3 < pole.size()) {
      const auto a = pole[i + 1], b = pole[i + 2], c = pole[i + 3];
      // A first digit of at most 3 keeps the value within one byte. "\040" gives 0*64 + 4*8 + 0 =
      // 32, a space. An incomplete or invalid escape is copied unchanged, and a decoded backslash
      // is not read again as the start of another escape.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        r += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    r += pole[i];
  }
  return r;
}

bool podSlozkou(std::string_view cesta, std::string_view slozka) {
  // The slash after the prefix is required, so "/devel" does not count as lying under "/dev".
  return cesta == slozka || (cesta.starts_with(slozka) && cesta.size() > slozka.size() && cesta[slozka.size()] == '/');
}

}  // namespace

std::vector<std::string> diskyZMountinfo(std::string_view obsah) {
  // File systems a user would call a disk even without a block device of their own.
  static constexpr std::string_view sitove[] = {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"};
  // Block-device file systems that hold no user data (snap images, boot firmware).
  static constexpr std::string_view systemove[] = {"squashfs"};
  // "/" is there from the start, so the result is never empty, even for an empty text.
  std::vector<std::string> disky{"/"};
  proKazdyRadek(obsah, [&](std::string_view radek) {
    std::vector<std::string_view> pole;
    std::size_t k = 0;
    while (k < radek.size()) {
      std::size_t m = radek.find(' ', k);
      if (m == std::string_view::npos) m = radek.size();
      if (m > k) pole.push_back(radek.substr(k, m - k));
      k = m + 1;
    }
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::size_t pomlcka = 0;
    // Six fixed fields come first, then a varying number of optional ones, so the lone "-" has to
    // be searched for. In "9 1 8:1 / /mnt/a rw shared:2 - ext4 /dev/sda1 rw" it is field 7, the
    // type is field 8 and the source field 9.
    for (std::size_t p = 6; p < pole.size(); ++p)
      if (pole[p] == "-") {
        pomlcka = p;
        break;
      }
    // Zero can only mean "not found", as the search starts at 6. A line without both a type and a
    // source after the dash is skipped.
    if (pomlcka == 0 || pomlcka + 2 >= pole.size()) return;
    const std::string koren = dekoduj(pole[3]);
    const std::string bod = dekoduj(pole[4]);
    const std::string_view typ = pole[pomlcka + 1];
    const std::string zdroj = dekoduj(pole[pomlcka + 2]);
    if (koren != "/" || bod == "/") return;  // bind mounts of a sub-folder; "/" is always there
    // The exception for /run/media keeps removable drives, which desktops commonly mount there,
    // while the rest of /run is left out.
    if (podSlozkou(bod, "/proc") || podSlozkou(bod, "/sys") || podSlozkou(bod, "/dev") || podSlozkou(bod, "/boot") ||
        (podSlozkou(bod, "/run") && !podSlozkou(bod, "/run/media")) || podSlozkou(bod, "/snap") ||
        podSlozkou(bod, "/var/lib/docker") || podSlozkou(bod, "/var/lib/containers"))
      return;
    bool ano = false;
    for (auto s : sitove) ano = ano || typ == s;
    // A source under /dev/ decides anew: ext4 on /dev/sdb1 is listed, squashfs on /dev/loop0 is
    // not. A tmpfs, whose source is no device, is listed in neither way.
    if (zdroj.starts_with("/dev/")) {
      ano = true;
      for (auto s : systemove) ano = ano && typ != s;
    }
    if (!ano) return;
    // Something can be mounted over an existing mount point, which then occurs twice in the text
    // but is listed once.
    std::erase(disky, bod);
    disky.push_back(bod);
  });
  std::sort(disky.begin(), disky.end());
  return disky;
}

StavOtisku::StavOtisku() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}
StavOtisku::~StavOtisku() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
// The source is left with a null context. It may still be destroyed or assigned to, as
// EVP_MD_CTX_free ignores null, but no data may be added to it.
StavOtisku::StavOtisku(StavOtisku&& s) noexcept : ctx_(std::exchange(s.ctx_, nullptr)) {}
StavOtisku& StavOtisku::operator=(StavOtisku&& s) noexcept {
  // The old context moves to s and is freed by its destructor; assigning an object to itself
  // changes nothing.
  std::swap(ctx_, s.ctx_);
  return *this;
}
void StavOtisku::pridej(std::span<const std::uint8_t> data) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size());
}
Sha256 StavOtisku::hodnota() const {
  Sha256 o{};
  // Finalising ends a context, so it is done on a copy and ctx_ can go on taking data.
  EVP_MD_CTX* kopie = EVP_MD_CTX_new();
  EVP_MD_CTX_copy_ex(kopie, static_cast<const EVP_MD_CTX*>(ctx_));
  unsigned int n = 0;
  EVP_DigestFinal_ex(kopie, o.data(), &n);
  EVP_MD_CTX_free(kopie);
  return o;
}
StavOtisku NovyOtisk() { return StavOtisku(); }

zaklad::Vysledek<void> nasypOtisk(int fd, std::uint64_t n, StavOtisku& stav) {
  // At most 1 MiB is held at once: for n = 2500000 full reads take 1048576, 1048576 and 402848
  // bytes. With n = 0 the buffer is empty and the loop never runs.
  std::vector<std::uint8_t> buf(std::min<std::uint64_t>(n, 1 << 20));
  std::uint64_t hotovo = 0;
  while (hotovo < n) {
    const std::size_t chci = std::min<std::uint64_t>(buf.size(), n - hotovo);
    // pread takes its own offset, so the hash covers the file from byte 0 wherever the descriptor
    // stands, and leaves that position alone.
    const ssize_t r = ::pread(fd, buf.data(), chci, static_cast<off_t>(hotovo));
    if (r < 0) {
      if (errno == EINTR) continue;
      return zaklad::selhani(chybaSystemu("read", errno));
    }
    // The file ended before n bytes. The blocks read until then are already in stav, so after a
    // failure it no longer matches its state before the call.
    if (r == 0) return zaklad::selhani(ErrKratsi);
    stav.pridej({buf.data(), static_cast<std::size_t>(r)});
    hotovo += static_cast<std::uint64_t>(r);
  }
  return zaklad::ok();
}

zaklad::Vysledek<Sha256> OtiskPredponyZe(int fd, std::uint64_t n) {
  StavOtisku stav;
  if (auto r = nasypOtisk(fd, n, stav); !r) return zaklad::selhani(r.error());
  return stav.hodnota();
}

}  // namespace soubory
