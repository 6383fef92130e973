// Facts about this machine: device fingerprint, operating-system name, device type, disk, boot time,
// the console user and whether the sign-in or lock screen is showing.
//
// The namespace is `sys`: a namespace named `system` would clash with the C library's system().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zaklad/bajty.hpp"
#include "zaklad/json.hpp"

namespace sys {

// The device fingerprint: SHA-256 over a fixed tag and the lower-cased machine id, as 64 lower-case
// hex digits; empty when the machine id cannot be read. Computed once per process.
std::string OtiskZarizeni();
// Tests: a fixed fingerprint in place of this machine's (empty: an unreadable machine id);
// nothing puts the real one back.
void NahradOtisk(std::optional<std::string> otisk);
// The same computation over a given machine id (white space around it is ignored).
std::string otiskZIdentity(std::string_view identita);

// The operating-system name ("Debian GNU/Linux 12 (bookworm)"), "Linux" when it cannot be read.
std::string Nazev();
// The name from the text of an os-release file.
std::string nazevZOsRelease(std::string_view obsah);

// The computer's host name, empty when it cannot be read.
std::string JmenoPocitace();

// State facts of this machine.
struct Stav {
  std::uint64_t DiskVolne = 0;   // bytes free for this process on the system disk (0 unknown)
  std::uint64_t DiskCelkem = 0;  // size of the system disk (0 unknown)
  zaklad::Cas Nabehl{};          // boot time; zero when unknown
  std::string Uzivatel;          // the console user's name
  bool UzivatelZnam = false;     // the user query succeeded
};

// "notebook", "pocitac", "server", "jine"; empty when the device-type hook is unset.
std::string TypZarizeni();
// The state facts; nothing when the state hook is unset.
std::optional<Stav> ZjistiStav();

// The hooks installed for this platform (they are on by default); an empty function unsets one.
void NastavHacekTypu(std::function<std::string()> hacek);
void NastavHacekStavu(std::function<Stav()> hacek);
// This platform's own implementations, to put them back.
std::string typZarizeni();
Stav zjistiStav();

// The console user: the user of the active session on seat0. No active session (or the sign-in
// screen) gives an empty name that counts as known; a failed query gives an empty name, not known.
std::pair<std::string, bool> PrihlasenyUzivatel();

// Whether the logind session `relace` shows no user desktop: a greeter, a lock screen, or a session
// logind marks locked. The one answer to "is the desktop locked?" for readiness, the waiting room and
// the transmitter.
bool PlochaZamcena(const std::string& relace);

// The current input desktop as the readiness checks name it: "Default" for the user's unlocked
// desktop, "Winlogon" for the sign-in or lock screen; not readable (false) without a graphical session.
std::pair<std::string, bool> VstupniPlocha();

// Whether this process's graphical session is a Wayland one, where the screen can be neither
// captured nor controlled through X (only its own X clients are visible there). Read from the
// session's environment: XDG_SESSION_TYPE, else WAYLAND_DISPLAY. A program the service starts on the
// console gets the console session's type from logind in XDG_SESSION_TYPE.
bool RelaceWayland();

// The power status as read (fields as the platform's power status record has them).
struct systemPowerStatus {
  std::uint8_t StavSite = 255;         // 0 offline, 1 online, 255 unknown
  std::uint8_t PriznakBaterie = 255;   // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
  std::uint8_t ProcentaBaterie = 255;  // 0..100, 255 unknown
  std::uint8_t PriznakUspor = 0;       // battery saver on (1)
  std::uint32_t ZbyvaVterin = 0xFFFFFFFF;
  std::uint32_t CelkemVterin = 0xFFFFFFFF;
};

// Pieces of the device type, for tests and for other platforms' readers.
// The chassis type from raw SMBIOS data (an 8-byte header whose bytes 4..7 hold the table length,
// then the structures); 0 when there is none.
std::uint8_t typSkrine(zaklad::Pohled surova);
// The device type from the chassis type, whether the system is a server edition and the power status.
std::string typZarizeniZ(std::uint8_t skrin, bool serverovaEdice, const std::optional<systemPowerStatus>& napajeni);

// Where the platform files are read from ("" = the real root); tests lay out their own /sys, /etc, /proc.
void NastavKoren(std::string koren);

}  // namespace sys
