// Another user's file-system identity on one thread of our own.
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "soubory/soubory.hpp"
#include "soubory/uzivatel.hpp"
#include "system/system.hpp"
#include "zaklad/text.hpp"

namespace soubory {

zaklad::Vysledek<Uzivatel> NajdiUzivatele(const std::string& jmeno) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* nalezen = nullptr;
  const int e = jmeno.empty() ? ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &nalezen)
                              : ::getpwnam_r(jmeno.c_str(), &pw, buf.data(), buf.size(), &nalezen);
  if (!nalezen) {
    if (e) return zaklad::selhani(chybaSystemu(fmt::format("uživatel {}", zaklad::uvozovky(jmeno)), e));
    return zaklad::selhani(zaklad::chybaf("uživatel {} neexistuje", zaklad::uvozovky(jmeno)));
  }
  Uzivatel u{pw.pw_name, pw.pw_uid, pw.pw_gid, {}, pw.pw_dir ? pw.pw_dir : ""};
  int n = 64;
  for (;;) {
    u.skupiny.resize(static_cast<std::size_t>(n));
    int m = n;
    if (::getgrouplist(u.jmeno.c_str(), u.gid, u.skupiny.data(), &m) >= 0) {
      u.skupiny.resize(static_cast<std::size_t>(m));
      break;
    }
    if (m <= n) m = n * 2;
    n = m;
  }
  return u;
}

zaklad::Vysledek<Uzivatel> UzivatelKonzole() {
  auto [jmeno, znamo] = sys::PrihlasenyUzivatel();
  if (!znamo || jmeno.empty()) return zaklad::selhani(ErrNikdoPrihlaseny);
  return NajdiUzivatele(jmeno);
}

zaklad::Vysledek<void> JakoUzivatel(const Uzivatel& u, const std::function<void()>& prace) {
  if (::geteuid() != 0 && u.uid == ::geteuid()) {  // already this user: nothing to take
    prace();
    return zaklad::ok();
  }
  std::optional<zaklad::Chyba> chyba;
  std::thread vlakno([&] {
    // The raw calls: the C library's setgroups would change every thread of the process.
    if (::syscall(SYS_setgroups, u.skupiny.size(), u.skupiny.data()) != 0) {
      chyba = chybaSystemu("skupiny uživatele nejdou nastavit", errno);
      return;
    }
    ::syscall(SYS_setfsgid, u.gid);
    ::syscall(SYS_setfsuid, u.uid);
    // Both calls answer with the previous value; asking again with -1 tells whether they took.
    if (static_cast<uid_t>(::syscall(SYS_setfsuid, -1)) != u.uid ||
        static_cast<gid_t>(::syscall(SYS_setfsgid, -1)) != u.gid) {
      chyba = zaklad::chybaf("práva uživatele {} nejdou převzít", zaklad::uvozovky(u.jmeno));
      return;
    }
    prace();
  });
  vlakno.join();
  if (chyba) return zaklad::selhani(*chyba);
  return zaklad::ok();
}

}  // namespace soubory
