// The build's values (version, commit, build time) and the version texts made of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace verze {

struct Hodnoty {
  std::string Verze;      // three numbers joined by dots
  std::string Otisk;      // short commit; empty in a development build
  std::string Postaveno;  // RFC 3339, UTC; empty in a development build
};

// The values fixed when this program was built.
Hodnoty Vestavene();
// Replaces them for the rest of the process (tests of stamped and development builds).
void NastavVestavene(Hodnoty h);

// A development build lacks the commit or the build time.
bool Vyvojova(const Hodnoty& h);
bool Vyvojova();
// The build time, when it is given and parses.
std::optional<zaklad::Cas> Kdy(const Hodnoty& h);
std::optional<zaklad::Cas> Kdy();
// "0.1.0 · 1a2b3c4d · 3. 9. 2026 15:04" or "0.1.0 · vývojová": logged, printed by `verze`, compared by updates.
std::string Popis(const Hodnoty& h);
std::string Popis();
// The version alone, or "0.1.0 · vývojová" (the window's footer).
std::string ProPaticku(const Hodnoty& h);
std::string ProPaticku();

// The fields as one JSON object ("verze", "otisk", "postaveno"): what `verze -json` prints, so an
// update compares builds by their fields, never by a text with a local time in it.
std::string Strojove(const Hodnoty& h);
zaklad::Vysledek<Hodnoty> ZeStrojovych(std::string_view text);
void dekoduj(zaklad::JsonCtenar& r, Hodnoty& h);
void to_json(zaklad::Json& j, const Hodnoty& h);
// The version and commit a text of Popis names (its time is local and left out); a development
// build's text gives no commit.
Hodnoty ZPopisu(std::string_view popis);
// Whether two reports name one build: the same version and commit, and the same moment of the
// build time when both carry one.
bool StejneSestaveni(const Hodnoty& a, const Hodnoty& b);
// Whether `nova` is a later build than `bezi`: a higher version, or the same version built later
// (a build without a time is never later than one with it).
bool Novejsi(const Hodnoty& nova, const Hodnoty& bezi);
// Local time as "3. 9. 2026 15:04" (day and month without a leading zero, 24-hour clock).
std::string DatumACas(zaklad::Cas c);

}  // namespace verze
