// Who sits at the physical console, and programs started there on behalf of the service: as root
// inside the console's graphical session, or as the signed-in console user.
//
// The console is the active session of seat0 from logind. Where the system was not started by
// systemd (containers, CI) logind does not run; the console is then described by the service's
// own environment:
//   VORLANEX_KONZOLE_RELACE     the session id (unset or empty: nobody's session at the console)
//   VORLANEX_KONZOLE_UZIVATEL   the signed-in user's name (empty: the sign-in screen)
//   VORLANEX_KONZOLE_DISPLEJ    the session's X display (":0")
//   VORLANEX_KONZOLE_XAUTORITA  the session's X authority file (may be empty)
//   VORLANEX_KONZOLE_BEH        the user's runtime folder (unset: /run/user/<uid>)
//   VORLANEX_KONZOLE_TYP        the session's type ("x11", "wayland"; may be empty)
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relace/proces.hpp"
#include "zaklad/chyba.hpp"

namespace relace {

// The signed-in user is missing (the session shows the sign-in screen). Compare with zaklad::je.
extern const zaklad::Chyba ErrNeniPrihlaseny;
// Starting a program as another user needs root, which this process is not. Compare with zaklad::je.
extern const zaklad::Chyba ErrBezOpravneni;

// One graphical session.
struct Relace {
  std::string Id;            // logind's session id ("2", "c1")
  std::optional<uid_t> Uid;  // the signed-in user; none on the sign-in screen
  std::string Jmeno;         // the user's name
  std::string Displej;       // X display (":0"), empty when the session has none
  std::string XAutorita;     // X authority file, empty when none is known
  std::string Beh;           // the signed-in user's runtime folder; empty on the sign-in screen
  std::string Typ;           // logind's session type ("x11", "wayland"), empty when unknown
};

// The active session at the console; nothing when no session is attached.
zaklad::Vysledek<std::optional<Relace>> konzole();
// A session by its id (the one KonzolovaRelace gave).
zaklad::Vysledek<Relace> relaceId(std::string_view id);
// Whether `uid` has a local session on a seat (signed in at this machine's own screen).
bool maMistniRelaci(uid_t uid);
// Whether the console comes from the environment stand-in (logind does not run).
bool bezLogind();

// The console session's id, or "u konzole právě není žádná relace".
zaklad::Vysledek<std::string> KonzolovaRelace();

struct UzivatelUObrazovky {
  std::string Jmeno;   // empty: nobody signed in (or no session)
  std::string Relace;  // the session id, empty with Jmeno
};
// The console user's name and session; both empty (and no error) when nobody is signed in.
zaklad::Vysledek<UzivatelUObrazovky> UObrazovky();

// A command that runs as root inside a given session: the program sees the session's display and
// X authority and the signed-in user's sound server (PULSE_SERVER, PULSE_COOKIE). Its environment starts as the
// service's own; Spust returns a failure met while preparing it. The sound server of a session's user as a root program
// reaches it: the user's own socket in the runtime folder and a copy of the user's cookie (PulseAudio refuses a client
// of another user without it; other servers ignore it).
struct ZvukUzivatele {
  std::string Server;               // "unix:<runtime folder>/pulse/native"
  std::string Susenka;              // where the copy can be read, empty when the user has none
  std::shared_ptr<const int> drzi;  // the copy lives as long as this
};
// Only a socket of the user in folders of the user or root counts, and only a regular file of the
// user as the cookie: nothing another user could have put there. None when the session has no
// signed-in user or the user's server is not there.
std::optional<ZvukUzivatele> zvukUzivatele(const Relace& r);
// The console user's (none when nobody is signed in at the console).
std::optional<ZvukUzivatele> zvukKonzole();

class Prikaz {
 public:
  Spusteni Parametry;

  zaklad::Vysledek<void> Spust();
  // After a successful start.
  Proces* proces() const { return proces_.get(); }
  zaklad::Vysledek<int> Pockej();
  void Zabij();

 private:
  friend Prikaz PrikazJakoSystem(std::string_view relace, std::string cesta, std::vector<std::string> argumenty);
  std::optional<zaklad::Chyba> chyba_;
  std::unique_ptr<Proces> proces_;
  std::shared_ptr<const int> zvuk_;
};

Prikaz PrikazJakoSystem(std::string_view relace, std::string cesta, std::vector<std::string> argumenty);

// A process started as the console user.
using ProcesUzivatele = Proces;

// Starts the program as the session's signed-in user with that user's own environment (nothing of
// the service's), in the program's folder. ErrNeniPrihlaseny when nobody is signed in, else
// ErrBezOpravneni when this process is not root. Standard streams are /dev/null unless `proudy`
// says otherwise.
zaklad::Vysledek<std::unique_ptr<ProcesUzivatele>> SpustPodPrihlasenym(std::string_view relace,
                                                                       const std::string& cesta,
                                                                       const std::vector<std::string>& argumenty,
                                                                       NastaveniProudu proudy = {});

}  // namespace relace
