/*
 * Finds the session at the console and starts programs in it, either as root on that session's
 * screen or as its signed-in user. Both kinds of start look the session up by id and end in spust,
 * but the root command adapts the service's environment while the user's program gets one built
 * from scratch. The root start takes two steps: PrikazJakoSystem fills in Parametry and keeps any
 * failure inside the Prikaz, the caller may still adjust Parametry, and Spust then reports that
 * failure or starts the child. SpustPodPrihlasenym does everything in one call and hands the
 * process to the caller.
 */
#include "relace/relace.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace relace {

zaklad::Vysledek<std::string> KonzolovaRelace() {
  auto k = konzole();
  if (!k) return zaklad::selhani(k.error());
  if (!*k) return zaklad::selhani("u konzole právě není žádná relace");
  return (*k)->Id;
}

zaklad::Vysledek<UzivatelUObrazovky> UObrazovky() {
  auto k = konzole();
  if (!k) return zaklad::selhani(zaklad::obalf(k.error(), "relaci konzole nelze zjistit: {}", k.error().text()));
  // The sign-in screen counts as nobody, so its session id is withheld too: for session "7"
  // without a user KonzolovaRelace gives "7", while this gives two empty strings.
  if (!*k || !(*k)->Uid || (*k)->Jmeno.empty()) return UzivatelUObrazovky{};
  return UzivatelUObrazovky{(*k)->Jmeno, (*k)->Id};
}

Prikaz PrikazJakoSystem(std::string_view relace, std::string cesta, std::vector<std::string> argumenty) {
  Prikaz p;
  p.Parametry.Cesta = std::move(cesta);
  p.Parametry.Argumenty = std::move(argumenty);
  p.Parametry.Prostredi = vlastniProstredi();
  if (::geteuid() != 0) {
    const zaklad::Chyba pricina(std::strerror(EPERM));
    p.chyba_ = zaklad::obalf(pricina, "relaci tokenu nelze přepsat na {}: {} (spouští se to jako služba pod rootem?)",
                             relace, pricina.text());
    return p;
  }
  auto r = relaceId(relace);
  if (!r) {
    p.chyba_ = r.error();
    return p;
  }
  // The program draws on the session's screen: its display and authority replace the service's.
  if (r->Displej.empty()) {
    relace::odeberPromennou(p.Parametry.Prostredi, "DISPLAY");
  } else {
    relace::nastavPromennou(p.Parametry.Prostredi, "DISPLAY", r->Displej);
  }
  if (r->XAutorita.empty()) {
    relace::odeberPromennou(p.Parametry.Prostredi, "XAUTHORITY");
  } else {
    relace::nastavPromennou(p.Parametry.Prostredi, "XAUTHORITY", r->XAutorita);
  }
  // The session's type, not the service's: the readiness check of the program tells a Wayland desktop
  // by it.
  if (r->Typ.empty()) {
    relace::odeberPromennou(p.Parametry.Prostredi, "XDG_SESSION_TYPE");
  } else {
    relace::nastavPromennou(p.Parametry.Prostredi, "XDG_SESSION_TYPE", r->Typ);
  }
  // Relace carries no Wayland display to put here, and the service's value would point the program
  // away from the session.
  relace::odeberPromennou(p.Parametry.Prostredi, "WAYLAND_DISPLAY");
  // It records and mutes what the user hears: the user's sound server, not the service's (a root
  // service reaches no user's server by itself).
  if (auto z = zvukUzivatele(*r)) {
    relace::nastavPromennou(p.Parametry.Prostredi, "PULSE_SERVER", z->Server);
    // Without a copy of the user's cookie the service's own must go, or it would be paired with
    // the user's server. When no user server is found, both variables stay as the service had
    // them.
    if (z->Susenka.empty()) {
      relace::odeberPromennou(p.Parametry.Prostredi, "PULSE_COOKIE");
    } else {
      relace::nastavPromennou(p.Parametry.Prostredi, "PULSE_COOKIE", z->Susenka);
    }
    // The cookie copy lasts only as long as this handle, so the Prikaz must be kept while the
    // program may still read it.
    p.zvuk_ = z->drzi;
  }
  return p;
}

// A failed start leaves proces_ empty, so Spust can be tried again; after a successful one it
// refuses, even once the child has ended. It must return before another task calls Pockej or
// Zabij, since proces_ itself has no lock.
zaklad::Vysledek<void> Prikaz::Spust() {
  if (chyba_) return zaklad::selhani(*chyba_);
  if (proces_) return zaklad::selhani("příkaz už běží");
  auto p = spust(Parametry);
  if (!p) return zaklad::selhani(p.error());
  proces_ = std::move(*p);
  return zaklad::ok();
}

zaklad::Vysledek<int> Prikaz::Pockej() {
  if (!proces_) return zaklad::selhani("příkaz neběží");
  return proces_->Pockej();
}

void Prikaz::Zabij() {
  if (proces_) proces_->Zabij();
}

namespace {

// Follows symbolic links, and a failed stat counts as absent.
bool existuje(const std::string& cesta, mode_t druh) {
  struct stat st {};
  return ::stat(cesta.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == druh;
}

// The user's own environment, as a fresh login would give it: nothing of the service's.
std::vector<std::string> prostrediUzivatele(const Identita& kdo, const Relace& r) {
  std::vector<std::string> p = {
      "HOME=" + kdo.Domov,
      "USER=" + kdo.Jmeno,
      "LOGNAME=" + kdo.Jmeno,
      "SHELL=" + kdo.Shell,
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "XDG_SESSION_ID=" + r.Id,
  };
  // For uid 1000 this is /run/user/1000. If the folder is missing neither variable is set; if only
  // the bus socket is missing, XDG_RUNTIME_DIR still is.
  const std::string beh = "/run/user/" + std::to_string(kdo.Uid);
  if (existuje(beh, S_IFDIR)) {
    p.push_back("XDG_RUNTIME_DIR=" + beh);
    if (existuje(beh + "/bus", S_IFSOCK)) p.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + beh + "/bus");
  }
  if (!r.Displej.empty()) p.push_back("DISPLAY=" + r.Displej);
  if (!r.XAutorita.empty()) p.push_back("XAUTHORITY=" + r.XAutorita);
  if (!r.Typ.empty()) p.push_back("XDG_SESSION_TYPE=" + r.Typ);
  return p;
}

}  // namespace

zaklad::Vysledek<std::unique_ptr<ProcesUzivatele>> SpustPodPrihlasenym(std::string_view relace,
                                                                       const std::string& cesta,
                                                                       const std::vector<std::string>& argumenty,
                                                                       NastaveniProudu proudy) {
  auto r = relaceId(relace);
  if (!r) return zaklad::selhani(zaklad::obalf(r.error(), "token uživatele v relaci {}: {}", relace, r.error().text()));
  if (!r->Uid) return zaklad::selhani(ErrNeniPrihlaseny);
  if (::geteuid() != 0) return zaklad::selhani(ErrBezOpravneni);
  auto kdo = identitaUzivatele(*r->Uid);
  if (!kdo)
    return zaklad::selhani(zaklad::obalf(kdo.error(), "token uživatele v relaci {}: {}", relace, kdo.error().text()));

  Spusteni s;
  s.Cesta = cesta;
  s.Argumenty = argumenty;
  s.Prostredi = prostrediUzivatele(*kdo, *r);
  const auto lomitko = cesta.rfind('/');
  // "/opt/a/b" gives "/opt/a"; "/b" and a name without a slash give "/".
  s.Slozka = lomitko == std::string::npos || lomitko == 0 ? "/" : cesta.substr(0, lomitko);
  s.Proudy = proudy;
  // Moved only now because prostrediUzivatele reads the identity above.
  s.Uzivatel = std::move(*kdo);
  auto p = spust(s);
  if (!p) return zaklad::selhani(zaklad::obalf(p.error(), "spuštění pod uživatelem: {}", p.error().text()));
  return std::move(*p);
}

}  // namespace relace
