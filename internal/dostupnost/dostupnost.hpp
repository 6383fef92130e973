// Keeping a machine with permanent access reachable: no sleep, no display switch-off, no screen
// saver while the service holds it, and exactly the user's own settings back when it lets go.
//
// On this platform sleep and idle are held off by a logind inhibitor ("sleep:idle"), which lives as
// long as the service holds it and needs no record; the display's DPMS and the X screen saver of the
// console's X server are switched off, and what they were is recorded in "dostupnost.json" of the
// service's data folder before anything is changed, so a crash at any point leaves a record that a
// later release restores from.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace dostupnost {

// What holding changes, saved as "dostupnost.json" (keys are the field names).
struct Zmena {
  // Sleep settings changed by the hold (none here: the inhibitor holds sleep off); empty.
  std::string PredchoziSpanek;
  // DPMS time-outs "standby/suspend/off" in seconds when DPMS was on and the hold switches it off.
  std::string PredchoziDisplej;
  // The hold switches the screen saver off.
  bool MenilSeSporic = false;
  // The screen saver's time-out in seconds before the hold.
  std::string PredchoziSporic;
};
void dekoduj(zaklad::JsonCtenar& r, Zmena& z);
void to_json(zaklad::Json& j, const Zmena& z);

// The probe the network report sends to the portal.
struct Odpovedi {
  bool Uspava = false;     // the machine goes to sleep by itself
  bool Zhasina = false;    // the display switches off or a screen saver starts
  bool Zamyka = false;     // the screen locks itself (not reported)
  bool Sifrovany = false;  // the system disk is encrypted
};

// The platform's operations, installed at start.
struct Operace {
  // What holding would change now (nothing is changed).
  std::function<zaklad::Vysledek<Zmena>()> zjistiZmenu;
  // Applies a change; a failure part-way puts back what it had changed.
  std::function<zaklad::Vysledek<void>(const Zmena&)> zapni;
  // Restores from a record; every part is tried even after an earlier one failed.
  std::function<zaklad::Vysledek<void>(const Zmena&)> vrat;
  std::function<Odpovedi()> zjisti;
};

// "držení dostupnosti není na téhle platformě hotové"
extern const zaklad::Chyba chybaNepodporovano;

void Nastav(Operace o);

// Holds the machine reachable (see above). Holding while a record exists re-applies; the record
// keeps its first values and gains only what it did not cover yet.
zaklad::Vysledek<void> Drz(std::string_view slozka);
// Restores what the record says and deletes it; no record: nothing to do.
zaklad::Vysledek<void> Pust(std::string_view slozka);
Odpovedi Zjisti();
std::string CestaKZapisu(std::string_view slozka);

// ---- this platform ----

// The console's X server (or another) as the hold sees it.
class Obrazovka {
 public:
  virtual ~Obrazovka() = default;
  struct Sporic {
    int casovac = 0;  // seconds; 0 = off, -1 = the server's default
    int interval = 0;
    int prednostZatmeni = 0;  // prefer_blanking (0 no, 1 yes, 2 default)
    int expozice = 0;         // allow_exposures (0 no, 1 yes, 2 default)
  };
  virtual zaklad::Vysledek<Sporic> sporic() = 0;
  virtual zaklad::Vysledek<void> nastavSporic(const Sporic& s) = 0;
  // DPMS: nothing when the server has no such extension.
  struct Dpms {
    bool zapnuto = false;
    int pohotovost = 0, uspani = 0, vypnuti = 0;
  };
  virtual zaklad::Vysledek<std::optional<Dpms>> dpms() = 0;
  virtual zaklad::Vysledek<void> nastavDpms(const Dpms& d) = 0;
};

// An X display through its own connection; `autorita` is an X authority file (empty: none).
zaklad::Vysledek<std::unique_ptr<Obrazovka>> otevriObrazovku(const std::string& displej, const std::string& autorita);
// The console session's display; nothing when there is none.
zaklad::Vysledek<std::unique_ptr<Obrazovka>> obrazovkaKonzole();

// The operations of this platform: logind over the system bus, the console's X server. Each call
// of linuxOperace makes a fresh instance (its own inhibitor).
using ZdrojObrazovky = std::function<zaklad::Vysledek<std::unique_ptr<Obrazovka>>()>;
Operace linuxOperace(ZdrojObrazovky obrazovka = obrazovkaKonzole);

// Whether the device holding `zarizeni` sits on dm-crypt, as the sysfs tree under `sysfs` says.
bool sifrovanyDisk(const std::string& sysfs, unsigned hlavni, unsigned vedlejsi);

}  // namespace dostupnost
