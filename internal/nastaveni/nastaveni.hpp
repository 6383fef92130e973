// The technician's settings ("nastaveni.json" in the profile folder) and the application's shortcuts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace nastaveni {

// A key combination; the code is a Windows virtual-key code (0 for none).
struct Zkratka {
  bool Ctrl = false, Shift = false, Alt = false;
  int Kod = 0;
  bool Prazdna() const { return !Ctrl && !Shift && !Alt && Kod == 0; }
  bool operator==(const Zkratka&) const = default;
};

// The kind of key a shortcut uses.
enum Rozsah : int {
  JednaKlavesa = 0,  // the code is the key
  Cislice = 1,       // the digits 1 to 9 choose the item (code 0)
  Sipky = 2,         // Left and Right (code 0)
};

struct PopisZkratky {
  std::string Id;  // the key in "zkratky"
  std::string Co;  // what it does, shown to the user
  bool VRelaci = false;
  nastaveni::Rozsah Rozsah = JednaKlavesa;
  Zkratka Vychozi;
};

// The most rows a page asks for (the window offers 10, 20, 50 and 100; 0 lets the application choose).
inline constexpr int NejvicNaStrance = 100;

struct Nastaveni {
  bool ZvukUZadosti = true;
  int Kvalita = 0;
  bool SeznamSkupin = false;
  bool Dlazdice = false;
  int RelaciNaStrance = 0;
  int StrojuNaStrance = 0;
  std::optional<bool> BezetNaPozadi;
  bool MazatBezPtani = false;
  int VychoziSlozka = 0;
  int PrenosSouboru = 0;
  std::optional<bool> PtatPredPrepsanim;
  std::map<std::string, nastaveni::Zkratka> Zkratky;  // the user's overrides (empty: none)

  bool PtaSePredPrepsanim() const { return PtatPredPrepsanim.value_or(true); }
  // The effective shortcut: the override when present and not empty, else the default; empty for an unknown id.
  nastaveni::Zkratka Zkratka(std::string_view id) const;
  bool ZkratkaJeZmenena(std::string_view id) const;
  void VratZkratku(std::string_view id);
  void VratVsechnyZkratky();
  // Empty on success, else the Czech reason why the combination was refused. Changes only this record.
  std::string NastavZkratku(std::string_view id, bool ctrl, bool shift, bool alt, int kod);
};

// Loads the settings from `slozka` (once, at start); the folder stays for the life of the process.
// A field of the wrong type keeps its default and the others their values; a number outside what
// the window offers is pulled into that range and a shortcut that cannot be pressed is dropped, all
// named in one log line. A file that cannot be
// read at all is moved aside (zaklad::odlozStranou) and logged; its new path is returned, empty
// when nothing was moved, so the window can say it once.
std::string Otevri(std::string slozka);
// A copy of the current settings (the defaults before Otevri).
Nastaveni Ted();
// Makes `n` current and writes the file when a folder is open; memory changes even when writing fails.
zaklad::Vysledek<void> Uloz(const Nastaveni& n);
// Applies `zmena` to the current settings and saves them when it answers true, all under the save
// lock, so two changes that overlap both survive (a copy taken by Ted and saved later would drop the
// other one). Answers the settings after the change, or as they stay when it answered false; on a
// failed write memory has changed all the same, as with Uloz.
zaklad::Vysledek<Nastaveni> Zmen(const std::function<bool(Nastaveni&)>& zmena);

// The catalogue of shortcuts, in its order.
std::vector<PopisZkratky> KatalogZkratek();

// Why a combination cannot be captured (empty when it can).
std::string zkratkaJdeZachytit(bool ctrl, bool shift, bool alt, int kod, nastaveni::Rozsah rozsah);
bool prekryvaSe(const nastaveni::Zkratka& a, nastaveni::Rozsah ra, const nastaveni::Zkratka& b, nastaveni::Rozsah rb);

void dekoduj(zaklad::JsonCtenar& r, nastaveni::Zkratka& z);
void dekoduj(zaklad::JsonCtenar& r, Nastaveni& n);
void to_json(zaklad::Json& j, const nastaveni::Zkratka& z);
void to_json(zaklad::Json& j, const Nastaveni& n);

}  // namespace nastaveni
