// State files: written whole through a sibling and a rename, or in place; secrets never readable by others.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "zaklad/chyba.hpp"

namespace zaklad {

// Writes `data` to `cesta` + `pripona` (created with `mod` before any byte is written),
// syncs it and renames it over `cesta`. The target is never left half-written.
Vysledek<void> zapisAtomicky(const std::string& cesta, std::string_view data, mode_t mod = 0644,
                             std::string_view pripona = ".novy");

// Writes `data` over `cesta` in place (truncating). A new file is created with `mod`; an existing
// one that allows more than `mod` is replaced by a new file (as zapisAtomicky), so whoever opened it
// before never reads the new content. Anything but a regular file owned by this process's user is
// refused before a byte is written.
Vysledek<void> zapisNaMiste(const std::string& cesta, std::string_view data, mode_t mod = 0644);

// Reads a whole regular file, at most `strop` bytes (a larger file is an error). Anything else in
// its place (a pipe, a device, a folder) is an error at once, never a wait; with `odkazy` false a
// symbolic link is refused too.
Vysledek<std::string> prectiSoubor(const std::string& cesta, std::size_t strop = 16u << 20, bool odkazy = true);

// Moves whatever is at `cesta` aside to "<cesta>.poskozeny-YYYYMMDD-HHMMSS" (a number after it when
// that name is taken), so a damaged state file is kept for the user and a fresh one can be written;
// `proc` names why instead of "poskozeny". The new path.
Vysledek<std::string> odlozStranou(const std::string& cesta, std::string_view proc = "poskozeny");

// Moves the file `z` into the folder `slozka` (made, with its missing parents, with mode 0700) under
// its own name, across file systems too: there as a copy synced under a temporary name, then the
// original removed. Nothing already there is replaced: a file of the same bytes only makes the
// original go, a different one makes the moved file take the first free "<stem>-2<ext>", "-3", … ;
// a file that is in `slozka` already (the same folder under another name) stays as it is.
// The path the file has now; on an error the original stays where it was.
Vysledek<std::string> presunDoSlozky(const std::string& z, const std::string& slozka);

// The errno value of a failed system call, carried by the errors below (find it with jako<CisloChyby>).
struct CisloChyby {
  int cislo = 0;
};

// The Czech text of the errno values a user meets (a full disk, a missing file, refused access …);
// empty for the rest.
std::string_view textCisla(int cislo);
// "kontext: " and the text of an errno value: the Czech one when known, else the system's own.
Chyba chybaSystemu(std::string_view kontext, int cislo);
// The text of an errno value as above, as the cause of a failed call.
Chyba chybaCisla(int cislo);

}  // namespace zaklad
