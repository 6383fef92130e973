// The file-system side: folders opened without following links, listings, places, delete, rename,
// reading and free space.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <locale.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <wctype.h>

#include "soubory/soubory.hpp"
#include "soubory/uzivatel.hpp"
#include "soubory/vnitrni.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace soubory {

// Returns 0 or an errno value, EEXIST when the new name is taken.
int presunBezNahrazeni(int zeSlozky, const std::string& stare, int doSlozky, const std::string& nove) {
  // With this flag the kernel checks for the name and renames in one step, so nothing can slip in
  // between.
  if (::renameat2(zeSlozky, stare.c_str(), doSlozky, nove.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace (NFS, many FUSE ones, often without hard links
  // too): a look, then a plain rename. Only a name taken in between is replaced.
  struct stat st {};
  if (::fstatat(doSlozky, nove.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  // Only ENOENT proves the name free. After any other failure it is unknown whether something
  // would be replaced, so the rename is not tried.
  if (errno != ENOENT) return errno;
  return ::renameat(zeSlozky, stare.c_str(), doSlozky, nove.c_str()) == 0 ? 0 : errno;
}

// Splits the cleaned path into folder and last name: "/a/b" gives "/a" and "b", "/a" gives "/" and
// "a", "a" gives "." and "a". Only "/" has an empty name, which OtevriProCteni takes as the sign
// of a folder.
std::pair<std::string, std::string> rozdel(std::string_view cesta) {
  const std::string c = Vycisti(cesta);
  if (c == "/") return {"/", ""};
  const auto lomitko = c.rfind('/');
  if (lomitko == std::string::npos) return {".", c};
  return {lomitko == 0 ? "/" : c.substr(0, lomitko), c.substr(lomitko + 1)};
}

zaklad::Vysledek<Popisovac> OtevriSlozku(std::string_view cesta) {
  if (cesta.empty() || cesta.front() != '/')
    return zaklad::selhani(zaklad::chybaf("cesta {} není úplná (nezačíná lomítkem)", zaklad::uvozovky(cesta)));
  // Cleaning an absolute path removes every "..", so each openat below goes one level down and
  // never up.
  const std::string c = Vycisti(cesta);
  Popisovac slozka(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!slozka) return zaklad::selhani(chybaSystemu("open /", errno));
  std::size_t i = 1;
  while (i < c.size()) {
    // For "/a/b" the first round takes "a" (i = 1, j = 2) and the second "b" (i = 3, j = 4, the
    // end). For "/" the loop is skipped and the root descriptor is returned.
    std::size_t j = c.find('/', i);
    if (j == std::string::npos) j = c.size();
    const std::string cast = c.substr(i, j - i);
    const bool posledni = j == c.size();
    i = j + 1;
    // O_NOFOLLOW guards only the last component of the path it is given. Opening a longer path in
    // one call would follow links in its middle, hence one name per call.
    Popisovac dalsi(::openat(slozka.fd(), cast.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dalsi) {
      // Saved at once, because the fstatat below may overwrite errno.
      const int e = errno;
      struct stat st {};
      // With O_DIRECTORY a link may be reported as ENOTDIR as well as ELOOP, so the entry itself
      // is examined to tell a link from an ordinary file.
      if ((e == ELOOP || e == ENOTDIR) && ::fstatat(slozka.fd(), cast.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        return zaklad::selhani(
            zaklad::Chyba::zabal(fmt::format("{}: {}", c.substr(0, j), ErrOdkazVCeste.text()), ErrOdkazVCeste));
      // A non-folder at the end of the path gets the plain text; one in the middle goes out as a
      // system error naming the path up to it.
      if (e == ENOTDIR && posledni) return zaklad::selhani(ErrNeniAdresar);
      return zaklad::selhani(chybaSystemu("open " + c.substr(0, j), e));
    }
    // The assignment closes the parent only now, after the child has been opened relative to it.
    slozka = std::move(dalsi);
  }
  return slozka;
}

std::string MalaPismena(std::string_view jmeno) {
  // Created once and kept for the life of the process, so the result does not depend on the
  // program's current locale. If it cannot be created, characters beyond ASCII stay as they are.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string r;
  r.reserve(jmeno.size());
  std::size_t i = 0;
  while (i < jmeno.size()) {
    const std::size_t od = i;
    // Moves i past what it has read. A negative result marks bytes that are not valid UTF-8; the
    // range from od to i is then copied raw.
    const std::int32_t znak = zaklad::dalsiZnak(jmeno, i);
    if (znak < 0) {
      r.append(jmeno, od, i - od);
    } else if (znak < 0x80) {
      r += static_cast<char>(znak >= 'A' && znak <= 'Z' ? znak - 'A' + 'a' : znak);
    } else {
      const auto male = utf8 ? ::towlower_l(static_cast<wint_t>(znak), utf8) : static_cast<wint_t>(znak);
      zaklad::pridejZnak(r, static_cast<char32_t>(male));
    }
  }
  return r;
}

namespace {

// klic holds the lower-cased name, worked out once per entry so that comparisons need not repeat
// it.
struct Radek {
  std::string klic;
  Polozka p;
};

bool drive(const Radek& a, const Radek& b) {
  if (a.p.Adresar != b.p.Adresar) return a.p.Adresar;
  if (a.klic != b.klic) return a.klic < b.klic;
  // "A" and "a" share a key, so the raw bytes decide. Names in one folder are unique, which makes
  // the order complete and independent of the order in which readdir delivers them.
  return a.p.Jmeno < b.p.Jmeno;
}

Polozka doPolozky(int slozka, const dirent& z) {
  Polozka p;
  p.Jmeno = z.d_name;
  p.Skryty = p.Jmeno.starts_with('.');
  struct stat st {};
  if (::fstatat(slozka, z.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    p.Adresar = S_ISDIR(st.st_mode);
    p.Odkaz = S_ISLNK(st.st_mode);
    p.Zmeneno = st.st_mtim.tv_sec;
    if (S_ISREG(st.st_mode) && st.st_size > 0) p.Velikost = static_cast<std::uint64_t>(st.st_size);
  } else {
    // Without details the type comes from the directory entry, and size and time stay 0. If the
    // file system gives no type there either, both flags stay false.
    p.Adresar = z.d_type == DT_DIR;
    p.Odkaz = z.d_type == DT_LNK;
  }
  return p;
}

}  // namespace

zaklad::Vysledek<ObsahSlozky> Vypis(const std::string& cesta, bool skryte, std::size_t strop) {
  if (cesta.empty()) return ObsahSlozky{Disky(), false};
  auto slozka = OtevriSlozku(cesta);
  if (!slozka) return zaklad::selhani(slozka.error());
  // closedir also closes the descriptor given to fdopendir. A duplicate is handed over, so that
  // slozka still closes its own and nothing is closed twice.
  const int kopie = ::fcntl(slozka->fd(), F_DUPFD_CLOEXEC, 0);
  DIR* d = kopie < 0 ? nullptr : ::fdopendir(kopie);
  if (!d) {
    const int e = errno;
    if (kopie >= 0) ::close(kopie);
    return zaklad::selhani(chybaSystemu("open " + Vycisti(cesta), e));
  }
  // Only the first `strop` entries in listing order are kept: whenever twice as many have gathered,
  // the later half is dropped, so a huge folder never sits in memory whole.
  std::vector<Radek> radky;
  std::size_t celkem = 0;
  // Raised to at least 1 before doubling, so a cap of 0 still gives a working limit of 2.
  const std::size_t mez = std::max<std::size_t>(strop, 1) * 2;
  int chyba = 0;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // must be cleared before each call.
    errno = 0;
    const dirent* z = ::readdir(d);
    if (!z) {
      chyba = errno;
      break;
    }
    const std::string_view jmeno = z->d_name;
    if (jmeno == "." || jmeno == "..") continue;
    if (!skryte && jmeno.starts_with('.')) continue;
    // Counts the dropped entries too, but not the hidden ones skipped above, so useknuto speaks
    // only of entries the caller asked for.
    ++celkem;
    Polozka p = doPolozky(::dirfd(d), *z);
    // Braced initialisers run from left to right, so the key is made from the name before p is
    // moved away.
    radky.push_back({MalaPismena(p.Jmeno), std::move(p)});
    if (radky.size() >= mez) {
      // Puts the first `strop` entries in front without sorting them. With a cap of 3 this happens
      // at the sixth entry and three remain. A dropped entry cannot belong in the result, since
      // `strop` earlier ones are already known.
      std::nth_element(radky.begin(), radky.begin() + static_cast<std::ptrdiff_t>(strop), radky.end(), drive);
      radky.resize(strop);
    }
  }
  ::closedir(d);
  if (chyba) return zaklad::selhani(chybaSystemu("readdir " + Vycisti(cesta), chyba));
  std::sort(radky.begin(), radky.end(), drive);
  // Up to mez - 1 entries can be left after the last trimming.
  if (radky.size() > strop) radky.resize(strop);
  ObsahSlozky o;
  o.useknuto = celkem > strop;
  o.polozky.reserve(radky.size());
  for (auto& r : radky) o.polozky.push_back(std::move(r.p));
  return o;
}

std::vector<Polozka> Disky() {
  std::ifstream f("/proc/self/mountinfo");
  std::stringstream obsah;
  obsah << f.rdbuf();
  std::vector<Polozka> r;
  // The name is the whole mount point, which Krok accepts as a step from the empty path. If
  // mountinfo cannot be read, the text is empty and "/" alone is listed.
  for (auto& bod : diskyZMountinfo(obsah.str())) r.push_back({.Jmeno = bod, .Adresar = true});
  return r;
}

namespace {

std::string nactiMaly(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  std::string r(64 * 1024, '\0');
  f.read(r.data(), static_cast<std::streamsize>(r.size()));
  // Cut to what was really read, at most 64 KiB. A missing file gives an empty text, and
  // slozkaZUserDirs then falls back to its default names.
  r.resize(static_cast<std::size_t>(f.gcount()));
  return r;
}

// Place 1-4 for a user with this home and configuration folder; a folder that exists is given by
// its real path, so that links among the user's own folders do not stand in the way.
std::string slozkaUzivatele(const std::string& domov, const std::string& konfigurace, int misto) {
  std::string c =
      misto == 1 ? Vycisti(domov) : slozkaZUserDirs(nactiMaly(konfigurace + "/user-dirs.dirs"), domov, misto);
  // realpath allocates the result, which must be freed. For a folder that does not exist it
  // returns null and the cleaned path stays.
  if (char* skutecna = ::realpath(c.c_str(), nullptr)) {
    c = skutecna;
    std::free(skutecna);
  }
  return c;
}

// Places 0 and 5 are everyone's; none for the places of a user.
std::optional<zaklad::Vysledek<std::string>> pevneMisto(int misto) {
  if (misto == 0) return std::string();
  if (misto == 5) return std::string("/");
  if (misto < 1 || misto > 5) return zaklad::selhani(ErrNeznameMisto);
  return std::nullopt;
}

}  // namespace

zaklad::Vysledek<std::string> MistoUzivatele(int misto, const Uzivatel& u) {
  if (auto p = pevneMisto(misto)) return *p;
  // The environment belongs to this process and not to u, so XDG_CONFIG_HOME is not consulted
  // here.
  return slozkaUzivatele(u.domov, u.domov + "/.config", misto);
}

// The technician's application works with its own files even as root: never the console user's.
zaklad::Vysledek<std::string> Misto(int misto) {
  if (auto p = pevneMisto(misto)) return *p;
  std::string domov;
  // A HOME that is not absolute counts as unset, since OtevriSlozku accepts only paths from "/".
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') domov = h;
  if (domov.empty()) {
    auto u = NajdiUzivatele("");
    if (!u) return zaklad::selhani(u.error());
    domov = u->domov;
  }
  std::string konfigurace = domov + "/.config";
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') konfigurace = x;
  return slozkaUzivatele(domov, konfigurace, misto);
}

zaklad::Vysledek<void> Smaz(const std::string& slozka, std::string_view jmeno) {
  // Checked before anything is opened: a name with a slash would lead unlinkat out of the opened
  // folder.
  if (!BezpecneJmeno(jmeno)) return zaklad::selhani(zaklad::chybaf("jméno {} se nedá použít", zaklad::uvozovky(jmeno)));
  auto s = OtevriSlozku(slozka);
  if (!s) return zaklad::selhani(s.error());
  const std::string j(jmeno), cesta = Krok(slozka, jmeno);
  struct stat st {};
  if (::fstatat(s->fd(), j.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return zaklad::selhani(chybaSystemu("lstat " + cesta, errno));
  if (S_ISDIR(st.st_mode)) return zaklad::selhani(ErrSlozkyNemazou);
  // Flags of 0 make unlinkat refuse a folder, which still holds if the name became one after the
  // check above.
  if (::unlinkat(s->fd(), j.c_str(), 0) != 0) return zaklad::selhani(chybaSystemu("remove " + cesta, errno));
  return zaklad::ok();
}

zaklad::Vysledek<void> Prejmenuj(const std::string& slozka, std::string_view stare, std::string_view nove) {
  for (auto jmeno : {stare, nove})
    if (!BezpecneJmeno(jmeno))
      return zaklad::selhani(zaklad::chybaf("jméno {} se nedá použít", zaklad::uvozovky(jmeno)));
  // Must come before the look for an existing name, which would otherwise find the file itself and
  // refuse. The folder is not even opened in this case.
  if (stare == nove) return zaklad::ok();
  auto s = OtevriSlozku(slozka);
  if (!s) return zaklad::selhani(s.error());
  const std::string a(stare), b(nove);
  const auto existuje = zaklad::chybaf("{} už existuje", zaklad::uvozovky(nove));
  struct stat st {};
  if (::fstatat(s->fd(), b.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return zaklad::selhani(existuje);
  // The name may have been taken since the look above, so EEXIST from here gives the same message.
  const int e = presunBezNahrazeni(s->fd(), a, s->fd(), b);
  if (e == EEXIST) return zaklad::selhani(existuje);
  if (e) return zaklad::selhani(chybaSystemu(fmt::format("rename {} {}", Krok(slozka, stare), Krok(slozka, nove)), e));
  return zaklad::ok();
}

zaklad::Vysledek<Popisovac> OtevriProCteni(const std::string& cesta) {
  const auto [slozka, jmeno] = rozdel(cesta);
  const std::string kontext = "open " + cesta;
  if (jmeno.empty()) return zaklad::selhani(chybaSystemu(kontext, EISDIR));
  auto s = OtevriSlozku(slozka);
  if (!s) return zaklad::selhani(s.error());
  // Not blocking, so that a named pipe cannot hold the open; anything but a regular file is refused.
  Popisovac f(::openat(s->fd(), jmeno.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!f) return zaklad::selhani(chybaSystemu(kontext, errno));
  struct stat st {};
  // Asks the opened descriptor and not the path, so the file examined is the one that will be
  // read. A folder can be opened read-only as well, hence the test that follows.
  if (::fstat(f.fd(), &st) != 0) return zaklad::selhani(chybaSystemu(kontext, errno));
  if (S_ISDIR(st.st_mode)) return zaklad::selhani(chybaSystemu(kontext, EISDIR));
  if (!S_ISREG(st.st_mode)) return zaklad::selhani(zaklad::chybaf("{}: není to obyčejný soubor", kontext));
  ::fcntl(f.fd(), F_SETFL, ::fcntl(f.fd(), F_GETFL) & ~O_NONBLOCK);
  return f;
}

zaklad::Vysledek<Sha256> OtiskPredpony(const std::string& cesta, std::uint64_t n) {
  auto f = OtevriProCteni(cesta);
  if (!f) return zaklad::selhani(f.error());
  // f stays in scope until the hash is done, and its descriptor is closed on return.
  return OtiskPredponyZe(f->fd(), n);
}

std::pair<std::uint64_t, bool> Volno(const std::string& cesta) {
  if (cesta.empty()) return {0, false};
  auto s = OtevriSlozku(cesta);
  struct statvfs v {};
  if (!s || ::fstatvfs(s->fd(), &v) != 0) return {0, false};
  // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000. The cast comes
  // first so that the product is computed in 64 bits.
  return {static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize, true};
}

}  // namespace soubory
