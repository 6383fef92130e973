// The program's standard folders on this machine.
#pragma once

#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace cesty {

// The service's data folder (machine identity, settings, logs): /var/lib/vorlanex. Never fails.
std::string DataSluzby();
// The per-user data folder: the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config)
// joined with "vorlanex"; an error when neither variable gives an absolute folder.
zaklad::Vysledek<std::string> DataUzivatele();
// The per-user state folder: the user's state folder ($XDG_STATE_HOME, else ~/.local/state) joined
// with "vorlanex"; the application's log and run marker lie there. An error when neither gives an
// absolute folder (a relative value counts as unset).
zaklad::Vysledek<std::string> StavUzivatele();
// The technician's transfer records: StavUzivatele joined with "prenosy".
zaklad::Vysledek<std::string> PrenosyUzivatele();
// The machine-side transfer records of a transmitter an ordinary user started: StavUzivatele joined
// with "prenosy-stroje" (the service's transmitter keeps them in DataSluzby).
zaklad::Vysledek<std::string> PrenosyStrojeUzivatele();
// The per-user folder of session recordings waiting for their upload: the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share) joined with "vorlanex/zaznamy", never a cache that cleaners
// empty; an error as for StavUzivatele.
zaklad::Vysledek<std::string> ZaznamyUzivatele();
// The per-user folder of downloaded builds of the application's self-update: the user's cache
// folder joined with "vorlanex/aktualizace"; an error as for ZaznamyUzivatele.
zaklad::Vysledek<std::string> AktualizaceUzivatele();
// The all-users program folder and the installed executable.
zaklad::Vysledek<std::string> SlozkaProgramu();
zaklad::Vysledek<std::string> Program();
// Former locations, for migration and clean-up.
std::string StaraDataSluzby();
zaklad::Vysledek<std::string> StaraDataUzivatele();
// The former per-user install folder; the recordings folder lies inside it now, so its clean-up
// spares that.
zaklad::Vysledek<std::string> StaraSlozkaProgramuUzivatele();
// Where the log, the run marker and the transfer records lay before: the per-user data folder
// (DataUzivatele) and its "prenosy" and "prenosy-stroje".
zaklad::Vysledek<std::string> StarePrenosyUzivatele();
zaklad::Vysledek<std::string> StarePrenosyStrojeUzivatele();
// Where recordings waited before: the user's cache folder joined with "vorlanex/zaznamy".
zaklad::Vysledek<std::string> StareZaznamyUzivatele();
// The folder joined with "sluzba.log".
std::string ProtokolSluzbyV(std::string_view slozka);

}  // namespace cesty
