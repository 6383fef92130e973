// The application's own diagnostics and its guard against running twice: "aplikace.log" in the
// user's state folder, or in the profile folder when one is given (everything the process prints, a
// stamp with the date on every line), the marker "bezi.znamka" beside it that tells the next start
// whether this run ended normally, and the instance lock in $XDG_RUNTIME_DIR, one per technician
// profile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"

namespace aplikace {

inline constexpr std::uintmax_t LimitZapisniku = 2097152;  // above this the log is cut at start
inline constexpr std::string_view ZacatekJmenaInstance = "cz.morvak.vorlanex.aplikace";

// The folder of the log and the run marker: the profile when given, else the user's state folder
// (cesty::StavUzivatele); empty when unknown.
std::string slozkaZapisniku(std::string_view profil);

// Cuts the log at `cesta` to its last limit/2 bytes when it is larger than `limit`; nothing when
// it is missing, unreadable or small enough.
void oreZapisnik(const std::string& cesta, std::uintmax_t limit = LimitZapisniku);

// Opens "aplikace.log" in `slozka` and turns standard output and error (the descriptors, so child
// processes too) into stamped lines there. The close function (a no-op when nothing opened) lets
// the stamping task write out every line printed before it. When no log opened, `proc` (if given)
// says why, with the path.
std::function<void()> zapisnik(const std::string& slozka, std::string* proc = nullptr);

struct ZnamkaBehu {
  std::function<void()> odstran;  // removes the marker (the normal end)
  bool byla = false;              // a marker was there: the last run did not end normally
};
// Checks and writes "bezi.znamka" in `slozka` (the local start time, RFC 3339).
ZnamkaBehu znamkaBehu(const std::string& slozka, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// The instance name of a profile: the base name, with a profile "." and its jmenoProfilu.
std::string jmenoInstance(std::string_view profil);
// A profile's folder as one text (absolute, normalised, links resolved as far as they exist), and
// the name it goes by in folders shared by profiles: "profil-" and the FNV-1a hash of that text.
// Linux paths keep their case: folders that differ in case are different folders. Both empty for
// no profile (the user's own).
std::string cestaProfilu(std::string_view profil);
std::string jmenoProfilu(std::string_view profil);

struct Instance {
  std::function<void()> pust;  // releases the lock
  bool prvni = true;           // false: another instance of this profile holds it
};
// Takes "<jmeno>.zamek" in `slozka` ($XDG_RUNTIME_DIR when empty) with flock. When it cannot be
// made, warns and runs without the guarantee (first).
Instance jedinaInstance(std::string_view jmeno, std::string slozka = {});

// Without a profile: moves the former per-user data folder to the current one when only the former
// exists (warns when it cannot). Runs before the log, so warnings go where the start printed.
void presunAplikace(std::string_view profil);
// The same with both folders given.
void presunData(const std::string& stara, const std::string& nova);
// Moves the log (and the logs kept aside beside it) and the run marker from `stara` into `nova`;
// nothing is replaced: a log already there keeps its name and the moved one takes a free name, a
// marker already there says the same as the moved one. What failed, as lines for the log.
std::vector<std::string> presunZapisnik(const std::string& stara, const std::string& nova);

// One flag's value from a raw argument list: "-x v" or "-x=v", the first match; empty without one.
std::string hodnotaPrepinace(const std::vector<std::string>& argumenty, std::string_view jmeno);

}  // namespace aplikace
