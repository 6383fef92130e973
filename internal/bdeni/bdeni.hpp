// Guards of a support session: keeping the computer and its display awake, and the lock that lets
// only one screen-sending party control the machine at a time.
#pragma once

#include <functional>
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

// The host-wide lock file (all users and the service share it).
inline constexpr std::string_view CestaZamkuVysilace = "/run/lock/cz.morvak.vorlanex.vysilac";

// Another party holds the lock (compare with zaklad::je).
extern const zaklad::Chyba ChybaJinaPodpora;

// Takes the transmitter lock, or reports that another party holds it. With VORLANEX_VIC_VYSILACU
// exactly "1" no lock is taken. A lock file that cannot be made at all leaves the session unguarded
// (a release that does nothing); one whose owner or mode cannot be trusted is refused.
zaklad::Vysledek<Uvolneni> zamkniVysilac();

// The same over any lock file path (tests).
zaklad::Vysledek<Uvolneni> zamkniSoubor(const std::string& cesta);

}  // namespace bdeni
