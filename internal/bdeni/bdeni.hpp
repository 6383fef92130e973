// Guards of a support session: keeping the computer and its display awake, and the lock that lets
// only one screen-sending party control the machine at a time.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace bdeni {

// Ends what was started; may be called any number of times, acts on the first call only.
using Uvolneni = std::function<void()>;

// The keep-awake hook: takes the reason and returns the release.
using Drzak = std::function<Uvolneni(std::string_view duvod)>;

// The reason both the transmitter and the receive mode give.
inline constexpr std::string_view DuvodPodpory = "Vorlanex: probiha vzdalena podpora";

// Keeps the computer and the display awake until the release runs; the release returns only once
// the request has been withdrawn. Each call is its own request; several may overlap.
Uvolneni Drz(std::string_view duvod);

// Replaces the keep-awake hook (the platform installs its own at start; tests their own).
// An empty hook gives a release that does nothing.
void NastavDrzak(Drzak drzak);
// The installed hook (a copy).
Drzak drzak();

// This platform's keep-awake: logind inhibitors for sleep and idle, the X screen saver (and DPMS)
// suspended for the display. A part this machine lacks is reported once and the rest still holds.
Uvolneni drzLinux(std::string_view duvod);

// ---- the one-transmitter lock ----

// Root's lock file; a user's transmitter holds the same name in its run folder (/run/user/<uid>).
inline constexpr std::string_view CestaZamkuVysilace = "/run/lock/cz.morvak.vorlanex.vysilac";

// Where the takers' lock files are (root's, and the folder of the users' run folders) and whose
// lock counts. A user's transmitter notes `Displej`, the display it sends, in its lock file. Root
// counts only the lock of the user signed in at the console (`Konzole`) noted for the console's
// display (`Displej`; empty: any display of that user): a transmitter of another account, or of
// that user on an X server of their own, does not stop the service's sessions.
struct MistaZamku {
  std::string Spolecny = std::string(CestaZamkuVysilace);
  std::string Uzivatele = "/run/user";
  std::optional<uid_t> Konzole;
  std::string Displej;
};

// Another party holds the lock (compare with zaklad::je).
extern const zaklad::Chyba ChybaJinaPodpora;

// Takes the transmitter lock, or reports that another party holds it: root (with the console's
// user and display from logind) and the console user's transmitters exclude each other, and no other
// user can hold or plant anything that stops them. A lock file that cannot be made at all leaves the
// session unguarded (a release that does nothing). Nothing in the environment switches it off: screen
// transmitters run side by side only each with a /run/lock of its own (a mount namespace).
zaklad::Vysledek<Uvolneni> zamkniVysilac();
zaklad::Vysledek<Uvolneni> zamkniVysilacNa(const MistaZamku& mista);

// One lock file of ours at `cesta`, holding `obsah` while it is held. What root finds there that is
// not its own plain file is replaced; a user refuses it.
zaklad::Vysledek<Uvolneni> zamkniSoubor(const std::string& cesta, std::string_view obsah = {});

}  // namespace bdeni
