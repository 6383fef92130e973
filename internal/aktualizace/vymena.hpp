// The swap of the service's program: the watcher (role `vymen`, a copy of the old build started
// detached from the service) stops the service, moves the old program aside, puts the new one in its
// place, starts the service and waits for the new build's lifecycle marker and for it to keep
// running; otherwise it puts the old program back.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aktualizace {

// The lifecycle marker "zije.json" that the running service writes into its data folder.
struct Zije {
  std::string Verze, Otisk, Postaveno;
  std::string Kdy;  // local time of writing, RFC 3339 with whole seconds and the zone offset
};
inline constexpr std::string_view SouborZivota = "zije.json";

zaklad::Vysledek<void> ZapisZivot(const std::string& slozka, const std::string& verze, const std::string& otisk,
                                  const std::string& postaveno, zaklad::Cas kdy);
// The read error as it is (a missing file too), or "stopa služby je poškozená: %w".
zaklad::Vysledek<Zije> PrectiZivot(const std::string& slozka);

// Copies `z` beside `na`, syncs it and renames it over `na` (a running program there is replaced,
// never written into); the copy is 0700.
zaklad::Vysledek<void> ZkopirujSoubor(const std::string& z, const std::string& na);

// Gives a moved program the mode of the installed program (root's, readable and runnable by all).
zaklad::Vysledek<void> ZdedPrava(const std::string& cesta);

struct LhutyVymeny {
  zaklad::Trvani zastaveni = std::chrono::seconds(120);
  zaklad::Trvani spusteni = std::chrono::seconds(60);
  zaklad::Trvani dotaz = std::chrono::milliseconds(500);  // between state queries
  zaklad::Trvani prikaz = std::chrono::seconds(30);       // one run of the service tool
  zaklad::Trvani stopa = std::chrono::seconds(90);        // waiting for the marker
  zaklad::Trvani cteniStopy = std::chrono::seconds(5);
  zaklad::Trvani tolerance = std::chrono::seconds(1);  // a marker this much older than the swap still counts
  // After its first marker the new build must keep running this long, as the same process: one
  // that dies (and is started again by the service manager) is rolled back. Longer than the
  // marker's period and the unit's restart delay.
  zaklad::Trvani ustaleni = std::chrono::seconds(30);
};

// One swap.
struct Vymena {
  std::string JmenoSluzby;    // the systemd unit ("cz.morvak.vorlanex")
  std::string CilovyProgram;  // the service's program
  std::string NovyProgram;    // the downloaded, checked build
  std::string CestaZalohy;    // where the old program goes
  std::string SlozkaStopy;    // where the service writes its marker
  // The new build's version and build time: only its own marker counts (the old service still
  // writes one while it stops, and a build that failed never does).
  std::string Verze, Postaveno;
  // The SHA-256 of the build the service checked: a file at NovyProgram with other bytes is not installed.
  std::string Soucet;

  // The service manager's tool and the waits; tests put a stand-in and shorter waits here.
  std::string nastroj = "systemctl";
  LhutyVymeny lhuty;

  // "hotovo, běží %s · %s · %s" from the new build's marker, or why it failed (after a rollback too).
  zaklad::Vysledek<std::string> Proved() const;
};

// How the watcher is started: as a transient systemd unit (a service's own processes die with its
// stop), or as a process of its own session.
enum class Odpojeni { Systemd, Relace };

// Starts `program` with the role `vymen` for `v`, its output appended to `protokol`; does not wait.
zaklad::Vysledek<void> SpustHlidace(const std::string& program, const std::string& protokol, const Vymena& v,
                                    Odpojeni jak);

// The role: flags -sluzba -cil -nova -zaloha -slozka -verze -postaveno -soucet -ustaleni; exit 0 swapped,
// 1 failed, 2 bad command line.
int Vymen(const std::vector<std::string>& argumenty);

}  // namespace aktualizace
