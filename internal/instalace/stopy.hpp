// The traces an installation for all users leaves on the machine, each with its writer and
// remover: shortcuts (.desktop files in the menu's folder and on the users' desktops), start at
// logon (an XDG autostart entry), the program's icon in the icon theme, the programs-list entry (a store of our own in
// the machine data folder, where the uninstall command is kept) and the "vorlanex" URL scheme (a .desktop file for
// x-scheme-handler/vorlanex, made the default in mimeapps.list). Every path lies under `Misto::koren`
// ("/" on a real machine), so tests put the traces into a folder of their own.
//
// Nothing from outside reaches a .desktop file unchecked: paths must be absolute, valid UTF-8 and
// free of control characters, and Exec quotes them by the Desktop Entry rules, so no path can add
// arguments, field codes or keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zaklad/chyba.hpp"

namespace instalace {

// The machine the traces go to and the user whose own traces are meant.
struct Misto {
  std::string koren = "/";
  // The user's home for the per-user traces; empty: $HOME (or the password database).
  std::string domov;
};

// The shortcut file's name in every folder.
inline constexpr const char* JmenoZastupce = "vorlanex.desktop";
inline constexpr const char* PopisZastupce = "Vzdálená pomoc Vorlanex";
// The class (WM_CLASS) of the application's windows (okno/skorapka sets it), which the shortcut
// names so that docks tie the running window to its launcher.
inline constexpr const char* TridaOkna = "VorlanexOkno";
// The publisher written into the programs-list entry.
inline constexpr const char* Vydavatel = "Morvak";

// The folders a shortcut may live in. All users: the menu's applications folder
// (usr/share/applications) and every user's desktop (the Desktop folder of each home under
// home/ and of root, as XDG user-dirs names it). The old per-user install: the user's own
// applications, desktop and autostart folders.
enum class Slozka { Programy, Plocha, ProgramyUzivatele, PlochaUzivatele, PoSpusteniUzivatele };

// The shortcut paths of a folder (one per desktop for `Plocha`), or why the folder is not there.
zaklad::Vysledek<std::vector<std::string>> cestaZastupce(const Misto& m, Slozka s);
// Makes the shortcut(s) with `vyrobZastupce`; `popisek` names the place in errors ("plocha").
zaklad::Vysledek<void> zastupceVe(const Misto& m, Slozka s, const std::string& program, std::string_view popisek);
// Deletes the shortcut(s) of the folder; every error is ignored.
void smazZastupce(const Misto& m, Slozka s);
// Writes one shortcut file: the program, its folder as the working directory, the icon theme's
// "vorlanex" as its icon, the window class, the description when given. Mode 0755 (desktops start
// only executable entries).
zaklad::Vysledek<void> vyrobZastupce(const std::string& cesta, const std::string& program, const std::string& popis);

// The icon for all users in the hicolor theme (usr/share/icons/hicolor): scalable/apps/vorlanex.svg
// and <n>x<n>/apps/vorlanex.png for each size of platno::VelikostiIkony. The theme folder's time is
// touched, so that icon caches built before count as stale.
std::vector<std::string> cestyIkon(const Misto& m);
zaklad::Vysledek<void> zapisIkony(const Misto& m);
// Deletes them; every error is ignored.
void smazIkony(const Misto& m);

// Start at logon for all users (etc/xdg/autostart/vorlanex-spousteni.desktop): written when `zapnout`,
// deleted otherwise (already missing is fine).
zaklad::Vysledek<void> nastavSpousteniVsem(const Misto& m, const std::string& program, bool zapnout);
// Whether the program starts at logon: the all-users entry or the user's own (~/.config/autostart).
bool SpoustetPoPrihlaseni(const Misto& m = {});
// The user's own start-at-logon entry (~/.config/autostart): whether it is there, and its deletion
// (every error ignored).
bool SpoustiUzivatel(const Misto& m);
void smazSpousteniUzivatele(const Misto& m);
// The settings page's switch. On writes the user's own entry for the installed program (it must be
// there); off deletes it and the all-users one, which only an administrator may.
zaklad::Vysledek<void> NastavSpousteniPoPrihlaseni(bool zapnout, const Misto& m = {});

// The programs-list entry ("seznam-programu.json" in the machine data folder under the root).
std::string cestaSeznamuProgramu(const Misto& m);
zaklad::Vysledek<void> zapisDoSeznamuProgramu(const Misto& m, const std::string& program);

// Where the URL scheme is registered: all users (usr/share/applications, etc/xdg/mimeapps.list)
// or the old per-user install (~/.local/share/applications, ~/.config/mimeapps.list).
enum class KorenOdkazu { VsemUzivatelum, Uzivateli };
// The scheme's .desktop file.
zaklad::Vysledek<std::string> cestaOdkazu(const Misto& m, KorenOdkazu k);
zaklad::Vysledek<void> zapisOdkazDoKorene(const Misto& m, KorenOdkazu k, const std::string& program);
// Deletes the scheme's file and its default in mimeapps.list (what is not there is passed over).
zaklad::Vysledek<void> smazOdkazZKorene(const Misto& m, KorenOdkazu k);

}  // namespace instalace
