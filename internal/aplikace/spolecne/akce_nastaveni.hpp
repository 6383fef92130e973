// The settings page's actions, the settings picture sent to the window and the shortcuts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nastaveni/nastaveni.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/nativni.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// Controller actions a settings code starts that lie outside the settings file.
enum class Ukon {
  KontrolaVerze,           // manual check for a new version
  Odhlaseni,               // sign-out
  OtevritPortal,           // the portal in the browser
  PrenosVsude,             // organisation-wide file transfer switch
  NahravaniVsude,          // organisation-wide recording switch
  AutomatickeAktualizace,  // automatic updates switched
};

// What the settings actions reach in the rest of the controller.
struct UkonyNastaveni {
  std::function<bool()> technikPrihlasen;
  // Whether the program starts after login (false when this platform cannot tell), and its switch.
  std::function<bool()> spoustiSePoPrihlaseni;
  std::function<zaklad::Vysledek<void>(bool)> nastavSpousteni;
  std::function<void(const std::string&)> stavovyRadek;
  std::function<void()> posliNastaveni;
  std::function<void()> obnovZobrazeniStroju;
  // The rows per page of machines or sessions chosen, applied to `n`; true when it applied. Runs
  // under the settings' save lock, so it only changes `n`.
  std::function<bool(okno::ZmenaVNastaveni z, nastaveni::Nastaveni& n)> zmenaPoctuNaStrance;
  // The file transfer mode of the role commands, set before the save.
  std::function<void(int rezim)> rezimPrenosu;
  std::function<void(Ukon)> proved;
  // One shortcut to the remote-screen windows (slot 0 close, 1 neighbour monitor, 2 full screen).
  std::function<void(int slot, const nastaveni::Zkratka& z, nastaveni::Rozsah rozsah)> zkratkaDoRelace;
};

// Effective values of the optional settings: running in the background defaults to on while no
// technician is signed in.
bool bezetNaPozadi(const nastaveni::Nastaveni& n, bool technikPrihlasen);

okno::zpravy::Predvolby predvolby(const nastaveni::Nastaveni& n, bool poPrihlaseni, bool technikPrihlasen);
// The five catalogue shortcuts as the window shows them, in slot order.
std::vector<okno::zpravy::Zkratka> zkratkyProOkno(const nastaveni::Nastaveni& n);
// The remote-screen slot of a catalogue id, -1 for one the remote screen does not use.
int slotVRelaci(std::string_view id);

// Pushes the preferences, the shortcuts and the device texts to the window.
void posliNastaveni(const UkonyNastaveni& u);
void posliZkratky(const nastaveni::Nastaveni& n, const UkonyNastaveni& u);

// One click of the settings page.
void zmenaNastaveni(okno::ZmenaVNastaveni z, const UkonyNastaveni& u);
// A shortcut captured for a catalogue slot (0 to 4; others are ignored).
void zachycenaZkratka(int slot, int kod, bool ctrl, bool shift, bool alt, const UkonyNastaveni& u);

}  // namespace aplikace
