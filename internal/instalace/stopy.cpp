/*
 * Writes, finds and deletes what an installation leaves on a Linux machine besides the program
 * itself: shortcuts, autostart entries, icons, the handler of vorlanex links and a record of the
 * installed program. Paths for all users are built by pod() under the root in Misto, a single
 * user's paths under domov(). The writers check the program path first, put the text together with
 * zaznam() where it is a .desktop file, and replace the target atomically. Users' desktops are
 * handled apart, through open descriptors, because root works there in folders owned by others.
 * Deleting something that is already gone counts as success, so removal can be repeated.
 */
#include "instalace/stopy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "cesty/cesty.hpp"
#include "instalace/vnitrni.hpp"
#include "platno/ikona.hpp"
#include "verze/verze.hpp"
#include "zaklad/json.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace instalace {

namespace {

// Both the name of the handler's file and the value written to mimeapps.list; the default works
// only while the two agree.
constexpr const char* JmenoOdkazu = "vorlanex-odkaz.desktop";
// The start-at-logon entry: one name in both autostart folders, so that a user's own entry stands
// in for the all-users one and the program starts once. The old per-user install's autostart
// shortcut (vorlanex.desktop) is another file, so removing it never takes the user's choice.
constexpr const char* JmenoSpousteni = "vorlanex-spousteni.desktop";
constexpr const char* TypOdkazu = "x-scheme-handler/vorlanex";
constexpr const char* SekceVychozich = "[Default Applications]";

// A path of the machine under the root.
std::string pod(const Misto& m, std::string_view cesta) {
  // The path must come without a leading slash, which is why callers cut it off with substr(1).
  // Root "/tmp/k/" with "etc/x" gives "/tmp/k/etc/x"; root "/" or an empty one gives "/etc/x".
  std::string k = m.koren;
  while (k.size() > 1 && k.back() == '/') k.pop_back();
  if (k == "/") k.clear();
  return fmt::format("{}/{}", k, cesta);
}

// The home given in Misto wins, then HOME, then the password database. The last two count only
// when absolute, because a relative one would make the paths depend on the current folder. Callers
// have to handle the error when none is known.
zaklad::Vysledek<std::string> domov(const Misto& m) {
  if (!m.domov.empty()) return m.domov;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h);
  if (const passwd* p = ::getpwuid(::getuid()); p && p->pw_dir && p->pw_dir[0] == '/') return std::string(p->pw_dir);
  return zaklad::selhani(zaklad::Chyba("domovská složka uživatele není známá"));
}

// Returns no trailing slash: "/opt/a" gives "/opt", while "/a" gives an empty string, which
// callers have to turn into "/" where it matters.
std::string slozkaCesty(const std::string& cesta) { return cesta.substr(0, cesta.rfind('/')); }

// A string value of a .desktop file: the backslash is the one character with an escape left to
// make (control characters never get this far).
std::string hodnota(std::string_view s) {
  std::string v;
  for (char c : s) {
    if (c == '\\') v += '\\';
    v += c;
  }
  return v;
}

// One Exec argument: always in double quotes with ", `, $ and \ escaped, % doubled (no field code),
// then escaped as a string value.
std::string argumentExec(std::string_view s) {
  // The two levels add up: a$b% first becomes "a\$b%%" in quotes, and hodnota then doubles the
  // backslash to "a\\$b%%". A reader undoes them in the opposite order, so swapping the steps here
  // would break paths with these characters.
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  return hodnota(q);
}

// Keys keep the order given, and a key with an empty value is left out. Values are written as they
// are, so the caller must have escaped them with hodnota or argumentExec.
std::string zaznam(std::initializer_list<std::pair<const char*, std::string>> klice) {
  std::string t = "[Desktop Entry]\n";
  for (const auto& [k, v] : klice) {
    if (!v.empty()) t += fmt::format("{}={}\n", k, v);
  }
  return t;
}

zaklad::Vysledek<void> vytvorSlozky(const std::string& slozka) {
  std::error_code e;
  std::filesystem::create_directories(slozka, e);
  if (e) return zaklad::selhani(zaklad::chybaSystemu(slozka, e.value()));
  return {};
}

// Writes a file (atomically), making the folders up to it.
zaklad::Vysledek<void> zapis(const std::string& cesta, std::string_view obsah, mode_t mod) {
  if (auto r = vytvorSlozky(slozkaCesty(cesta)); !r) return r;
  return zaklad::zapisAtomicky(cesta, obsah, mod);
}

// Deletes a file; one that is not there is fine.
zaklad::Vysledek<void> smaz(const std::string& cesta) {
  if (::unlink(cesta.c_str()) != 0 && errno != ENOENT) return zaklad::selhani(zaklad::chybaSystemu(cesta, errno));
  return {};
}

// lstat looks at the link itself, so a link whose target is gone still counts as existing.
bool existuje(const std::string& cesta) {
  struct stat s {};
  return ::lstat(cesta.c_str(), &s) == 0;
}

// --- the users' desktops -------------------------------------------------------------------------
// Root writes into folders users own, so nothing there is followed: each step is opened without
// following links, must belong to the home's owner, and the shortcut becomes the user's own file.

struct Fd {
  // Owns one descriptor and closes it at the end of the scope. A failed open may be stored too, as
  // -1 is never closed; copying is forbidden because two owners would close the same number twice.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The desktop folder of a home relative to it: XDG_DESKTOP_DIR="$HOME/..." of user-dirs.dirs, else
// "Desktop". Only a plain "$HOME/" form is taken; ".." never.
std::string plochaVDomove(int domovFd) {
  // A user's file: a FIFO or a device there must not stop the installation.
  Fd f(::openat(domovFd, ".config/user-dirs.dirs", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  std::string vysledek = "Desktop";
  struct stat s {};
  // The default also covers a missing file and anything that is not a regular file.
  if (f.fd < 0 || ::fstat(f.fd, &s) != 0 || !S_ISREG(s.st_mode)) return vysledek;
  std::string text;
  char buf[4096];
  // Stops taking text in at 64 KiB, so a huge file in a user's home cannot fill the installer's
  // memory.
  for (ssize_t n; (n = ::read(f.fd, buf, sizeof buf)) > 0 && text.size() < (64u << 10);)
    text.append(buf, static_cast<std::size_t>(n));
  std::istringstream r(text);
  for (std::string radek; std::getline(r, radek);) {
    constexpr std::string_view Zacatek = "XDG_DESKTOP_DIR=\"$HOME/";
    if (!radek.starts_with(Zacatek) || !radek.ends_with('"')) continue;
    // Cuts out what stands between the prefix and the closing quote: "$HOME/Plocha/" gives
    // "Plocha/" and, once the slash is gone, "Plocha".
    std::string rel = radek.substr(Zacatek.size(), radek.size() - Zacatek.size() - 1);
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    // An empty rest would mean the home itself, and ".." could lead out of it. A backslash is
    // refused because escapes are not decoded here. The loop goes on after a match, so the last
    // usable line wins.
    if (rel.empty() || rel.find("..") != std::string::npos || rel.find('\\') != std::string::npos) continue;
    vysledek = rel;
  }
  return vysledek;
}

// The desktop folder of a home, opened step by step without following links and owned by `uid`.
int otevriPlochu(const std::string& domovSlozka, uid_t& uid, gid_t& gid) {
  // Returns a descriptor the caller must close, or -1. uid and gid are outputs: they are taken
  // from the home folder here, and zapisNaPlochu later gives the shortcut to that owner.
  Fd d(::open(domovSlozka.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat s {};
  if (d.fd < 0 || ::fstat(d.fd, &s) != 0) return -1;
  uid = s.st_uid;
  gid = s.st_gid;
  // A duplicate, so that the loop can close its current step freely while d still closes the home
  // on its own.
  int aktualni = ::dup(d.fd);
  std::istringstream kroky(plochaVDomove(d.fd));
  for (std::string krok; std::getline(kroky, krok, '/');) {
    // Doubled slashes give empty parts; these and "." do not move anywhere.
    if (krok.empty() || krok == ".") continue;
    // O_NOFOLLOW guards only the last part of a path, so each part is opened alone, relative to
    // the folder before it.
    const int dalsi = ::openat(aktualni, krok.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(aktualni);
    if (dalsi < 0) return -1;
    aktualni = dalsi;
    // Checked on the open descriptor and not on the path, so the folder cannot be exchanged
    // between the check and its use.
    if (::fstat(aktualni, &s) != 0 || s.st_uid != uid) {
      ::close(aktualni);
      return -1;
    }
  }
  return aktualni;
}

// The homes whose desktops the all-users shortcut goes to: home/<name> under the root.
std::vector<std::string> domovy(const Misto& m) {
  // A machine without a home folder gives an empty list, not an error. Plain files in it are
  // listed too; they drop out later, when otevriPlochu insists on a folder.
  std::vector<std::string> v;
  const std::string home = pod(m, "home");
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(home.c_str()), ::closedir);
  if (!d) return v;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    v.push_back(fmt::format("{}/{}", home, n));
  }
  // Gives a fixed order, so the homes are served, and a failure is met, in the same sequence each
  // time.
  std::sort(v.begin(), v.end());
  return v;
}

zaklad::Vysledek<void> zapisNaPlochu(const std::string& domovSlozka, const std::string& obsah) {
  uid_t uid = 0;
  gid_t gid = 0;
  Fd p(otevriPlochu(domovSlozka, uid, gid));
  if (p.fd < 0) return {};  // no desktop of its own in this home: nothing to put there
  // The temporary file lies in the desktop folder itself because a rename is atomic only within
  // one file system. A leftover of the same name is removed first, since O_EXCL below would refuse
  // it.
  const std::string docasny = fmt::format(".{}.{}", JmenoZastupce, ::getpid());
  ::unlinkat(p.fd, docasny.c_str(), 0);
  // O_EXCL makes sure the file is new and not something a user put there. It stays private to its
  // creator until the content and the owner are right.
  Fd f(::openat(p.fd, docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.fd < 0) return zaklad::selhani(zaklad::chybaSystemu(domovSlozka, errno));
  // The order matters: content, owner, mode and only then the rename, so the shortcut appears
  // under its real name when it is complete. Only root may give a file away, so the change of
  // owner is skipped for others. A partial write counts as failure.
  const bool ok = ::write(f.fd, obsah.data(), obsah.size()) == static_cast<ssize_t>(obsah.size()) &&
                  (::geteuid() != 0 || ::fchown(f.fd, uid, gid) == 0) && ::fchmod(f.fd, 0755) == 0 &&
                  ::renameat(p.fd, docasny.c_str(), p.fd, JmenoZastupce) == 0;
  // Kept aside because the unlinkat in the cleanup may overwrite errno.
  const int e = errno;
  if (!ok) {
    ::unlinkat(p.fd, docasny.c_str(), 0);
    return zaklad::selhani(zaklad::chybaSystemu(domovSlozka, e));
  }
  return {};
}

// Takes the same checked way to the folder as the writing does, so removal cannot be led elsewhere
// by a link either. Failures are ignored.
void smazZPlochy(const std::string& domovSlozka) {
  uid_t uid = 0;
  gid_t gid = 0;
  Fd p(otevriPlochu(domovSlozka, uid, gid));
  if (p.fd >= 0) ::unlinkat(p.fd, JmenoZastupce, 0);
}

// A program directly under the root has an empty folder part; "/" is used then, since zaznam would
// drop an empty Path. The icon is given by its theme name, so it shows only after zapisIkony has
// put the files into the theme.
std::string obsahZastupce(const std::string& program, const std::string& popis) {
  return zaznam({{"Type", "Application"},
                 {"Name", "Vorlanex"},
                 {"Comment", hodnota(popis)},
                 {"Exec", argumentExec(program)},
                 {"Path", hodnota(slozkaCesty(program).empty() ? "/" : slozkaCesty(program))},
                 {"Icon", platno::JmenoIkony},
                 {"StartupWMClass", TridaOkna},
                 {"Terminal", "false"},
                 {"Categories", "Network;RemoteAccess;"}});
}

// NoDisplay keeps the entry out of application menus, where the ordinary shortcut already stands.
std::string obsahSpousteni(const std::string& program) {
  return zaznam({{"Type", "Application"},
                 {"Name", "Vorlanex"},
                 {"Exec", argumentExec(program)},
                 {"NoDisplay", "true"},
                 {"Terminal", "false"}});
}

std::string spousteniVsech(const Misto& m) { return pod(m, fmt::format("etc/xdg/autostart/{}", JmenoSpousteni)); }

zaklad::Vysledek<std::string> spousteniUzivatele(const Misto& m) {
  auto d = domov(m);
  if (!d) return zaklad::selhani(d.error());
  return fmt::format("{}/.config/autostart/{}", *d, JmenoSpousteni);
}

zaklad::Vysledek<std::string> mimeapps(const Misto& m, KorenOdkazu k) {
  if (k == KorenOdkazu::VsemUzivatelum) return pod(m, "etc/xdg/mimeapps.list");
  auto d = domov(m);
  if (!d) return zaklad::selhani(d.error());
  return *d + "/.config/mimeapps.list";
}

// mimeapps.list with our default set (`zapnout`) or taken out; every other line stays as it was.
std::string upravMimeapps(const std::string& puvodni, bool zapnout) {
  // Works on lines without their newline and writes one after each, so a file that did not end
  // with a newline gets one.
  std::vector<std::string> radky;
  std::istringstream r(puvodni);
  for (std::string radek; std::getline(r, radek);) radky.push_back(radek);
  const std::string nasRadek = fmt::format("{}={};", TypOdkazu, JmenoOdkazu);
  // vSekci says the current line is inside our section, sekce that the section has been seen at
  // all, and zapsano that our line is in place, which keeps it from being written twice.
  bool vSekci = false, sekce = false, zapsano = false;
  std::vector<std::string> nove;
  for (const auto& radek : radky) {
    if (radek.starts_with('[')) {
      // The next header closes our section, so this is the last chance to add the line there.
      // After "a=b;" and a blank line, it goes right behind "a=b;" and the blank line still
      // separates the sections.
      if (vSekci && zapnout && !zapsano) {  // at the end of the section, before its blank lines
        auto i = nove.end();
        while (i != nove.begin() && (i - 1)->empty()) --i;
        nove.insert(i, nasRadek);
        zapsano = true;
      }
      vSekci = radek == SekceVychozich;
      sekce = sekce || vSekci;
    } else if (vSekci && radek.starts_with(fmt::format("{}=", TypOdkazu))) {
      // When turning on, the first line for our link type is replaced, whatever handler it named,
      // and further ones are dropped. When turning off, all of them in the section go.
      if (zapnout && !zapsano) nove.push_back(nasRadek), zapsano = true;
      continue;
    }
    nove.push_back(radek);
  }
  // Reached when our section is the last one or is missing. From an empty file this makes two
  // lines, the header and the default.
  if (zapnout && !zapsano) {
    if (!sekce) nove.push_back(SekceVychozich);
    // Still inside the last section when it is ours; else the section was just added at the end.
    nove.push_back(nasRadek);
  }
  std::string t;
  for (const auto& radek : nove) t += radek + "\n";
  return t;
}

}  // namespace

// A newline inside a value would start a new key in a .desktop file, so control characters are
// refused before any text is put together.
zaklad::Vysledek<void> overText(std::string_view text) {
  if (!zaklad::platneUtf8(text)) return zaklad::selhani(zaklad::chybaf("{} není platné UTF-8", zaklad::uvozovky(text)));
  // Read as unsigned: with a signed char the bytes of accented letters would be negative and pass
  // for control characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f)
      return zaklad::selhani(zaklad::chybaf("{} obsahuje řídicí znak", zaklad::uvozovky(text)));
  }
  return {};
}

// The empty case is tested first, since cesta[0] must not be read then. Errors of the text itself
// are left to overText.
zaklad::Vysledek<void> overCestu(std::string_view cesta) {
  if (cesta.empty() || cesta[0] != '/')
    return zaklad::selhani(zaklad::chybaf("{} není absolutní cesta", zaklad::uvozovky(cesta)));
  return overText(cesta);
}

// A list, because the desktop for all users means one path in each home that has one. The first
// switch settles the places that need no home of the current user, so those work even when domov()
// fails.
zaklad::Vysledek<std::vector<std::string>> cestaZastupce(const Misto& m, Slozka s) {
  const auto v = [](std::string c) { return std::vector<std::string>{std::move(c)}; };
  switch (s) {
    case Slozka::Programy: return v(pod(m, fmt::format("usr/share/applications/{}", JmenoZastupce)));
    case Slozka::Plocha: {
      std::vector<std::string> cesty;
      for (const auto& d : domovy(m)) {
        uid_t uid = 0;
        gid_t gid = 0;
        Fd p(otevriPlochu(d, uid, gid));
        Fd h(::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // otevriPlochu hands back only a descriptor, so the folder's name is read once more from
        // the home. The path is listed only if the checked opening succeeded.
        if (p.fd >= 0 && h.fd >= 0) cesty.push_back(fmt::format("{}/{}/{}", d, plochaVDomove(h.fd), JmenoZastupce));
      }
      return cesty;
    }
    default: break;
  }
  auto d = domov(m);
  if (!d) return zaklad::selhani(d.error());
  switch (s) {
    case Slozka::ProgramyUzivatele: return v(fmt::format("{}/.local/share/applications/{}", *d, JmenoZastupce));
    case Slozka::PlochaUzivatele: {
      // Unlike the homes listed above, this one may itself be a link, as O_NOFOLLOW is not used.
      Fd h(::open(d->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (h.fd < 0) return zaklad::selhani(zaklad::chybaSystemu(*d, errno));
      return v(fmt::format("{}/{}/{}", *d, plochaVDomove(h.fd), JmenoZastupce));
    }
    // Uses the ordinary shortcut's name, not JmenoSpousteni, so it points to the old per-user
    // entry and never to the one the user turns on now.
    default: return v(fmt::format("{}/.config/autostart/{}", *d, JmenoZastupce));
  }
}

// The program path is checked here and not just in vyrobZastupce, because the desktop branch does
// not go through that function.
zaklad::Vysledek<void> zastupceVe(const Misto& m, Slozka s, const std::string& program, std::string_view popisek) {
  if (auto r = overCestu(program); !r) return zaklad::selhani(zaklad::obal("cesta k programu není platná", r.error()));
  if (s == Slozka::Plocha) {
    const auto obsah = obsahZastupce(program, PopisZastupce);
    // The first home that fails ends the loop, and shortcuts already made in earlier homes stay.
    // Homes without a desktop folder succeed without writing.
    for (const auto& d : domovy(m)) {
      if (auto r = zapisNaPlochu(d, obsah); !r) {
        return zaklad::selhani(
            zaklad::obalf(r.error(), "zástupce ({}) se nepodařilo vytvořit: {}", popisek, r.error().text()));
      }
    }
    return {};
  }
  auto cesty = cestaZastupce(m, s);
  if (!cesty) {
    return zaklad::selhani(
        zaklad::obalf(cesty.error(), "nenašel jsem složku pro zástupce ({}): {}", popisek, cesty.error().text()));
  }
  for (const auto& c : *cesty) {
    if (auto r = vyrobZastupce(c, program, PopisZastupce); !r) {
      return zaklad::selhani(
          zaklad::obalf(r.error(), "zástupce ({}) se nepodařilo vytvořit: {}", popisek, r.error().text()));
    }
  }
  return {};
}

// Makes a best effort: an unknown home or a file that cannot be deleted is passed over. Desktops
// go through descriptors and not through the paths of cestaZastupce, so that no link is followed.
void smazZastupce(const Misto& m, Slozka s) {
  if (s == Slozka::Plocha) {
    for (const auto& d : domovy(m)) smazZPlochy(d);
    return;
  }
  auto cesty = cestaZastupce(m, s);
  if (!cesty) return;
  for (const auto& c : *cesty) (void)smaz(c);
}

// An empty description is allowed and just leaves the Comment line out; an empty path is not.
zaklad::Vysledek<void> vyrobZastupce(const std::string& cesta, const std::string& program, const std::string& popis) {
  if (cesta.empty() || program.empty()) return zaklad::selhani(zaklad::Chyba("chybí cesta k zástupci nebo k programu"));
  if (auto r = overCestu(program); !r) return zaklad::selhani(zaklad::obal("cesta k programu není platná", r.error()));
  if (auto r = overCestu(cesta); !r)
    return zaklad::selhani(zaklad::obalf(r.error(), "cesta k zástupci není platná: {}", r.error().text()));
  if (auto r = overText(popis); !r) return zaklad::selhani(zaklad::obal("popis zástupce není platný", r.error()));
  if (auto r = zapis(cesta, obsahZastupce(program, popis), 0755); !r) {
    return zaklad::selhani(
        zaklad::obalf(r.error(), "zápis souboru .desktop selhal pro {}: {}", cesta, r.error().text()));
  }
  return {};
}

namespace {

std::string temaIkon(const Misto& m) { return pod(m, "usr/share/icons/hicolor"); }

// A new mtime of the theme folder: caches older than it are not trusted.
void oznacTema(const Misto& m) { ::utimensat(AT_FDCWD, temaIkon(m).c_str(), nullptr, 0); }

}  // namespace

// The order is relied on elsewhere: the drawing comes first and the PNGs follow in the order of
// VelikostiIkony. zapisIkony matches content to path by position, and DoplnProVsechny takes the
// first path as the sign that icons are installed.
std::vector<std::string> cestyIkon(const Misto& m) {
  const std::string tema = temaIkon(m);
  std::vector<std::string> v{fmt::format("{}/scalable/apps/{}.svg", tema, platno::JmenoIkony)};
  for (int n : platno::VelikostiIkony)
    v.push_back(fmt::format("{0}/{1}x{1}/apps/{2}.png", tema, n, platno::JmenoIkony));
  return v;
}

zaklad::Vysledek<void> zapisIkony(const Misto& m) {
  const std::vector<std::string> cesty = cestyIkon(m);
  for (std::size_t i = 0; i < cesty.size(); ++i) {
    // Position 0 is the SVG, so position 1 belongs to VelikostiIkony[0], and so on.
    const std::string obsah = i == 0 ? platno::svgIkony() : platno::pngIkony(platno::VelikostiIkony[i - 1]);
    // An empty drawing means it failed; writing it would leave a broken icon that later looks
    // installed.
    if (obsah.empty()) return zaklad::selhani(zaklad::chybaf("ikonu pro {} se nepodařilo nakreslit", cesty[i]));
    if (auto r = zapis(cesty[i], obsah, 0644); !r) {
      return zaklad::selhani(zaklad::obalf(r.error(), "nešlo zapsat ikonu {}: {}", cesty[i], r.error().text()));
    }
  }
  // Has to come after the last file, so that the folder's time is not older than what it holds.
  oznacTema(m);
  return {};
}

void smazIkony(const Misto& m) {
  for (const auto& c : cestyIkon(m)) (void)smaz(c);
  // The caches still list the deleted icons, so they have to be outdated here as well.
  oznacTema(m);
}

zaklad::Vysledek<void> nastavSpousteniVsem(const Misto& m, const std::string& program, bool zapnout) {
  const std::string c = spousteniVsech(m);
  // Turning off comes before the check of the program, so an entry can be removed even when the
  // path is no longer valid.
  if (!zapnout) return smaz(c);
  if (auto r = overCestu(program); !r) return zaklad::selhani(zaklad::obal("cesta k programu není platná", r.error()));
  if (auto r = vytvorSlozky(slozkaCesty(c)); !r)
    return zaklad::selhani(zaklad::obalf(r.error(), "nešlo otevřít {}: {}", slozkaCesty(c), r.error().text()));
  return zaklad::zapisAtomicky(c, obsahSpousteni(program), 0644);
}

// Either entry is enough, the one for all users or the user's own. When the home is unknown, only
// the first can count.
bool SpoustetPoPrihlaseni(const Misto& m) {
  if (existuje(spousteniVsech(m))) return true;
  auto u = spousteniUzivatele(m);
  return u && existuje(*u);
}

bool SpoustiUzivatel(const Misto& m) {
  auto u = spousteniUzivatele(m);
  return u && existuje(*u);
}

void smazSpousteniUzivatele(const Misto& m) {
  if (auto u = spousteniUzivatele(m)) (void)smaz(*u);
}

zaklad::Vysledek<void> NastavSpousteniPoPrihlaseni(bool zapnout, const Misto& m) {
  // The error is not returned at once: turning on needs the user's home, while turning off can
  // still remove the entry for all users without it.
  auto u = spousteniUzivatele(m);
  if (zapnout) {
    if (!u) return zaklad::selhani(u.error());
    // The leading slash is cut off for pod(), so with a root other than "/" both the check and the
    // written entry point below that root.
    const std::string program = pod(m, cesty::Program()->substr(1));
    if (!existuje(program))
      return zaklad::selhani(
          zaklad::chybaf("spouštění po přihlášení jde zapnout až po instalaci: {} tam není", program));
    if (auto r = zapis(*u, obsahSpousteni(program), 0644); !r) {
      return zaklad::selhani(zaklad::obalf(r.error(), "nešlo zapsat do {}: {}", *u, r.error().text()));
    }
    return {};
  }
  // The user's own entry goes first, which needs no special rights. If the one for all users then
  // cannot be deleted, the error says so, and the user's own is already gone.
  if (u) (void)smaz(*u);
  if (auto r = smaz(spousteniVsech(m)); !r) {
    return zaklad::selhani(zaklad::obal("spouštění pro všechny uživatele vypne jen správce", r.error()));
  }
  return {};
}

std::string cestaSeznamuProgramu(const Misto& m) {
  return pod(m, fmt::format("{}/seznam-programu.json", cesty::DataSluzby().substr(1)));
}

zaklad::Vysledek<void> zapisDoSeznamuProgramu(const Misto& m, const std::string& program) {
  if (auto r = overCestu(program); !r) return zaklad::selhani(zaklad::obal("cesta k programu není platná", r.error()));
  zaklad::Json z = {{"DisplayName", "Vorlanex"},
                    {"Publisher", Vydavatel},
                    {"DisplayVersion", verze::Vestavene().Verze},
                    {"InstallLocation", slozkaCesty(program)},
                    {"DisplayIcon", program},
                    {"UninstallString", fmt::format("{} -odinstalovat", zaklad::uvozovky(program))},
                    {"NoModify", 1},
                    {"NoRepair", 1}};
  struct stat s {};
  // The size is in whole KiB, rounded down: 2500 bytes give 2. When the program cannot be read as
  // a regular file, the key is left out and the record is still written.
  if (::stat(program.c_str(), &s) == 0 && S_ISREG(s.st_mode)) z["EstimatedSize"] = s.st_size / 1024;
  const std::string c = cestaSeznamuProgramu(m);
  if (auto r = zapis(c, zaklad::jsonText(z, 2) + "\n", 0644); !r) {
    return zaklad::selhani(zaklad::obalf(r.error(), "nešlo zapsat do {}: {}", c, r.error().text()));
  }
  return {};
}

zaklad::Vysledek<std::string> cestaOdkazu(const Misto& m, KorenOdkazu k) {
  if (k == KorenOdkazu::VsemUzivatelum) return pod(m, fmt::format("usr/share/applications/{}", JmenoOdkazu));
  auto d = domov(m);
  if (!d) return zaklad::selhani(d.error());
  return fmt::format("{}/.local/share/applications/{}", *d, JmenoOdkazu);
}

zaklad::Vysledek<void> zapisOdkazDoKorene(const Misto& m, KorenOdkazu k, const std::string& program) {
  if (auto r = overCestu(program); !r) return zaklad::selhani(zaklad::obal("cesta k programu není platná", r.error()));
  auto c = cestaOdkazu(m, k);
  auto seznam = mimeapps(m, k);
  // Both paths have to be known before anything is written, so an unknown home leaves no half of
  // the registration behind.
  if (!c || !seznam)
    return zaklad::selhani(zaklad::obal("nešlo zapsat příkaz pro odkaz", c ? seznam.error() : c.error()));
  if (auto r = vytvorSlozky(slozkaCesty(*c)); !r) {
    return zaklad::selhani(zaklad::obalf(r.error(), "nešlo zapsat do {}: {}", slozkaCesty(*c), r.error().text()));
  }
  // The %u is added after argumentExec, which would double the percent sign and turn it into plain
  // text. The system puts the clicked link in its place.
  const auto obsah = zaznam({{"Type", "Application"},
                             {"Name", "Vorlanex"},
                             {"Comment", "URL:Vorlanex"},
                             {"Exec", argumentExec(program) + " %u"},
                             {"MimeType", fmt::format("{};", TypOdkazu)},
                             {"NoDisplay", "true"},
                             {"Terminal", "false"}});
  if (auto r = zaklad::zapisAtomicky(*c, obsah, 0644); !r)
    return zaklad::selhani(zaklad::obal("nešlo zapsat příkaz pro odkaz", r.error()));
  // A missing list is taken as empty. One that exists but cannot be read is an error, because
  // writing then would lose the defaults of other programs.
  auto puvodni = existuje(*seznam) ? zaklad::prectiSoubor(*seznam, 1 << 20) : zaklad::Vysledek<std::string>("");
  // The handler's file is already in place by now, so the default never names a file that was not
  // written.
  zaklad::Vysledek<void> r = puvodni ? zapis(*seznam, upravMimeapps(*puvodni, true), 0644)
                                     : zaklad::Vysledek<void>(zaklad::selhani(puvodni.error()));
  if (!r) return zaklad::selhani(zaklad::obal("nešlo označit soubor jako výchozí obsluhu odkazů vorlanex", r.error()));
  return {};
}

zaklad::Vysledek<void> smazOdkazZKorene(const Misto& m, KorenOdkazu k) {
  auto c = cestaOdkazu(m, k);
  auto seznam = mimeapps(m, k);
  if (!c || !seznam) return zaklad::selhani(c ? seznam.error() : c.error());
  // The default is taken out before the handler's file is deleted, the reverse of the writing. If
  // this part fails, the function ends and the file the default names is still there.
  if (existuje(*seznam)) {
    auto puvodni = zaklad::prectiSoubor(*seznam, 1 << 20);
    if (!puvodni)
      return zaklad::selhani(zaklad::obalf(puvodni.error(), "nešlo smazat {}: {}", *seznam, puvodni.error().text()));
    const auto nove = upravMimeapps(*puvodni, false);
    zaklad::Vysledek<void> r;
    // If the header was followed only by our line, just the header is left and the whole file
    // goes. With another default in it, the file is rewritten without ours, and when nothing
    // changed it is not touched and r stays a success.
    if (nove == fmt::format("{}\n", SekceVychozich) || nove.empty()) r = smaz(*seznam);  // nothing but ours was there
    else if (nove != *puvodni) r = zaklad::zapisAtomicky(*seznam, nove, 0644);
    if (!r) return zaklad::selhani(zaklad::obalf(r.error(), "nešlo smazat {}: {}", *seznam, r.error().text()));
  }
  if (auto r = smaz(*c); !r)
    return zaklad::selhani(zaklad::obalf(r.error(), "nešlo smazat {}: {}", *c, r.error().text()));
  return {};
}

}  // namespace instalace
