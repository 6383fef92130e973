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
// The per-user folder of session recordings waiting for their upload: the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache) joined with "vorlanex/zaznamy"; an error when neither gives an
// absolute folder.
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
zaklad::Vysledek<std::string> StaraSlozkaProgramuUzivatele();
// The folder joined with "sluzba.log".
std::string ProtokolSluzbyV(std::string_view slozka);

}  // namespace cesty
