// The receiving writer.
#include "soubory/zapis.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "soubory/vnitrni.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace soubory {

const zaklad::Chyba ErrMimoSlozku = zaklad::Chyba::pevna("rozepsaný soubor neleží v cílové složce");

namespace {

constexpr std::size_t maxJmena = 255;  // NAME_MAX
// What a part-file name adds to the final name: ".", "." + up to 10 digits, ".cast".
constexpr std::size_t pridavekCasti = 1 + 1 + 10 + 5;

// At most `max` bytes of a name; a UTF-8 name is cut between characters.
std::string zkrat(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  return std::string(zaklad::platneUtf8(s) ? zaklad::orizniNaHraniciZnaku(s, max) : s.substr(0, max));
}

zaklad::Chyba spatneJmeno(std::string_view jmeno) {
  return zaklad::chybaf("jméno {} se nedá použít", zaklad::uvozovky(jmeno));
}

bool existuje(int slozka, const std::string& jmeno) {
  struct stat st {};
  return ::fstatat(slozka, jmeno.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The free name in an opened folder; any failure to look counts as free.
std::string volneJmenoV(int slozka, std::string_view jmeno) {
  const std::string chtene(jmeno);
  if (!existuje(slozka, chtene)) return chtene;
  for (int n = 2; n <= 999; ++n) {
    std::string k = kandidat(jmeno, n);
    if (!existuje(slozka, k)) return k;
  }
  return chtene;
}

}  // namespace

std::string kandidat(std::string_view jmeno, int n) {
  const auto tecka = jmeno.rfind('.');
  std::string_view kmen = jmeno, pripona;
  if (tecka != std::string_view::npos) {
    kmen = jmeno.substr(0, tecka);
    pripona = jmeno.substr(tecka);
  }
  const std::string cislo = fmt::format(" ({})", n);
  const std::size_t misto = maxJmena - cislo.size();
  const std::string p = zkrat(pripona, misto);
  return zkrat(kmen, misto - p.size()) + cislo + p;
}

bool jeNaseCast(std::string_view jmeno) {
  if (jmeno.size() < 1 + 5 || !jmeno.starts_with('.') || !jmeno.ends_with(".cast")) return false;
  const std::string_view zbytek = jmeno.substr(1, jmeno.size() - 6);
  const auto tecka = zbytek.rfind('.');
  if (tecka == std::string_view::npos || tecka == 0 || tecka + 1 == zbytek.size()) return false;
  return std::all_of(zbytek.begin() + static_cast<std::ptrdiff_t>(tecka) + 1, zbytek.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

zaklad::Vysledek<Zapis> Zapis::zaloz(const std::string& kde, std::string_view jmeno, std::uint64_t velikost,
                                     bool sOtiskem) {
  if (!BezpecneJmeno(jmeno)) return zaklad::selhani(spatneJmeno(jmeno));
  auto slozka = OtevriSlozku(kde);
  if (!slozka) return zaklad::selhani(slozka.error());
  Zapis z;
  z.kde_ = Vycisti(kde);
  z.zadane_ = std::string(jmeno);
  z.jmeno_ = volneJmenoV(slozka->fd(), jmeno);
  std::random_device nahoda;
  // fmt, not "." + string: GCC 12 at -O3 warns of a bogus overlap in the inlined insert.
  const std::string zaklad = fmt::format(".{}.", zkrat(z.jmeno_, maxJmena - pridavekCasti));
  for (int pokus = 0; pokus < 100 && !z.soubor_; ++pokus) {
    z.cast_ = zaklad + std::to_string(nahoda()) + ".cast";
    z.soubor_ =
        Popisovac(::openat(slozka->fd(), z.cast_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!z.soubor_ && errno != EEXIST) return zaklad::selhani(chybaSystemu("open " + Krok(z.kde_, z.cast_), errno));
  }
  if (!z.soubor_) return zaklad::selhani(chybaSystemu("open " + Krok(z.kde_, z.cast_), EEXIST));
  z.slozka_ = std::move(*slozka);
  z.docasny_ = Krok(z.kde_, z.cast_);
  z.velikost_ = velikost;
  if (sOtiskem) z.otisk_.emplace();
  return z;
}

zaklad::Vysledek<Zapis> Zapis::ZaloziZapis(const std::string& kde, std::string_view jmeno, std::uint64_t velikost) {
  return zaloz(kde, jmeno, velikost, false);
}

zaklad::Vysledek<Zapis> Zapis::ZaloziZapisSOtiskem(const std::string& kde, std::string_view jmeno,
                                                   std::uint64_t velikost) {
  return zaloz(kde, jmeno, velikost, true);
}

zaklad::Vysledek<Zapis> Zapis::NavazZapis(const std::string& kde, std::string_view jmeno, const std::string& docasny,
                                          std::uint64_t velikost, std::uint64_t offset) {
  if (!BezpecneJmeno(jmeno)) return zaklad::selhani(spatneJmeno(jmeno));
  // Only one of our part files directly in the target folder is ever reopened (and cut).
  const auto [slozkaCasti, cast] = rozdel(docasny);
  if (docasny.empty() || slozkaCasti != Vycisti(kde) || !jeNaseCast(cast)) return zaklad::selhani(ErrMimoSlozku);
  auto slozka = OtevriSlozku(kde);
  if (!slozka) return zaklad::selhani(slozka.error());
  Zapis z;
  z.kde_ = Vycisti(kde);
  z.docasny_ = Krok(z.kde_, cast);
  z.soubor_ = Popisovac(::openat(slozka->fd(), cast.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!z.soubor_) return zaklad::selhani(chybaSystemu("open " + z.docasny_, errno));
  struct stat st {};
  if (::fstat(z.soubor_.fd(), &st) != 0) return zaklad::selhani(chybaSystemu("stat " + z.docasny_, errno));
  if (!S_ISREG(st.st_mode)) return zaklad::selhani(zaklad::chybaf("{}: není to obyčejný soubor", z.docasny_));
  if (static_cast<std::uint64_t>(st.st_size) < offset) return zaklad::selhani(ErrKratsi);
  z.otisk_.emplace();
  if (auto r = nasypOtisk(z.soubor_.fd(), offset, *z.otisk_); !r) return zaklad::selhani(r.error());
  if (::ftruncate(z.soubor_.fd(), static_cast<off_t>(offset)) != 0)
    return zaklad::selhani(chybaSystemu("truncate " + z.docasny_, errno));
  z.slozka_ = std::move(*slozka);
  z.cast_ = cast;
  z.zadane_ = z.jmeno_ = std::string(jmeno);
  z.zapsano_ = offset;
  z.velikost_ = velikost;
  return z;
}

zaklad::Vysledek<void> Zapis::Kus(std::span<const std::uint8_t> data) {
  if (!soubor_) return zaklad::selhani(zaklad::chybaf("zápis do {} už skončil", zaklad::uvozovky(docasny_)));
  std::size_t hotovo = 0;
  while (hotovo < data.size()) {
    const ssize_t r =
        ::pwrite(soubor_.fd(), data.data() + hotovo, data.size() - hotovo, static_cast<off_t>(zapsano_ + hotovo));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      const int e = r == 0 ? ENOSPC : errno;
      // What got in of this chunk does not count: the part file stays the prefix we counted.
      ::ftruncate(soubor_.fd(), static_cast<off_t>(zapsano_));
      return zaklad::selhani(chybaSystemu(fmt::format("zápis do {}", zaklad::uvozovky(docasny_)), e));
    }
    hotovo += static_cast<std::size_t>(r);
  }
  if (otisk_) otisk_->pridej(data);
  const std::uint64_t pred = zapsano_;
  zapsano_ += data.size();
  if (pred / BlokZapisu != zapsano_ / BlokZapisu) odesliNaDisk(zapsano_ / BlokZapisu * BlokZapisu);
  return zaklad::ok();
}

void Zapis::odesliNaDisk(std::uint64_t konec) {
  // The block just filled starts towards the disk now and the one before it is waited for, so
  // the final fsync finds little left and no more than two blocks are dirty at a time. Errors
  // show in that fsync.
  const int fd = soubor_.fd();
  const auto blok = static_cast<off_t>(BlokZapisu);
  const auto k = static_cast<off_t>(konec);
  ::sync_file_range(fd, k - blok, blok, SYNC_FILE_RANGE_WRITE);
  if (k >= 2 * blok)
    ::sync_file_range(fd, k - 2 * blok, blok,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

zaklad::Vysledek<void> Zapis::KusNaOffsetu(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (offset != zapsano_) return zaklad::selhani(zaklad::chybaf("kus na {}, čekal jsem {}", offset, zapsano_));
  return Kus(data);
}

bool Zapis::SediOtisk(const Sha256& o) const { return otisk_ && otisk_->hodnota() == o; }

zaklad::Vysledek<Dokonceno> Zapis::Dokonci() { return dokonci(false); }
zaklad::Vysledek<Dokonceno> Zapis::DokonciNahrazenim() { return dokonci(true); }

zaklad::Vysledek<Dokonceno> Zapis::dokonci(bool nahradit) {
  if (!soubor_) return zaklad::selhani(zaklad::chybaf("zápis do {} už skončil", zaklad::uvozovky(docasny_)));
  const auto selhani = [this](zaklad::Chyba c) {
    Zahod();
    return zaklad::selhani(std::move(c));
  };
  const std::string kontext = fmt::format("zápis do {}", zaklad::uvozovky(docasny_));
  // On disk before it gets its name: a crash never leaves a short file under the final name.
  if (::fsync(soubor_.fd()) != 0) return selhani(chybaSystemu(kontext, errno));
  if (const int e = soubor_.zavri()) return selhani(chybaSystemu(kontext, e));
  if (velikost_ && zapsano_ > velikost_)
    return selhani(zaklad::chybaf("došlo {} bajtů, ohlášeno bylo {}", zapsano_, velikost_));
  bool nahrazeno = false;
  if (nahradit) {
    if (::renameat(slozka_.fd(), cast_.c_str(), slozka_.fd(), zadane_.c_str()) == 0) {
      nahrazeno = true;
      jmeno_ = zadane_;
    } else if (const int e = errno; e != EISDIR) {
      return selhani(chybaSystemu(fmt::format("rename {} {}", docasny_, Krok(kde_, zadane_)), e));
    }
    // A folder of the wanted name is never replaced: the file takes a free name as without the choice.
  }
  if (!nahrazeno) {
    // The name chosen at the start may have been taken since; then the next free one, each try
    // refusing to replace what is there.
    int e = presunBezNahrazeni(slozka_.fd(), cast_, slozka_.fd(), jmeno_);
    for (int n = 2; e == EEXIST && n <= 9999; ++n) {
      std::string k = kandidat(zadane_, n);
      e = presunBezNahrazeni(slozka_.fd(), cast_, slozka_.fd(), k);
      if (e == 0) jmeno_ = std::move(k);
    }
    if (e) return selhani(chybaSystemu(fmt::format("rename {} {}", docasny_, Krok(kde_, jmeno_)), e));
  }
  ::fsync(slozka_.fd());
  cast_.clear();
  slozka_.zavri();
  return Dokonceno{jmeno_, velikost_ > zapsano_ ? velikost_ - zapsano_ : 0};
}

void Zapis::Zahod() {
  soubor_.zavri();
  if (slozka_ && !cast_.empty()) ::unlinkat(slozka_.fd(), cast_.c_str(), 0);
  cast_.clear();
  slozka_.zavri();
}

std::string Zapis::Ponech() {
  soubor_.zavri();
  slozka_.zavri();
  return docasny_;
}

}  // namespace soubory
