// The machine views of the console: the two switches above the lists (list or tiles, grouped or
// not), and the four renderers of the machines that pass the filters: the machine table, machine
// tiles, the grouped table and group cards. The section (stroje.hpp) calls them with the filtered
// machines, paged and scrolled; the overview with explicit places, which switches both off.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

// "Seznam" | "Dlaždice" (ids 2957, 2958) with its right edge at `vpravo`; its left edge.
float kresliPrepinacZobrazeni(Snimek& k, float vpravo, float nahore, bool dlazdice);
// "Skupiny: Zapnuto" / "Skupiny: Vypnuto" (id 2956), as wide in both states; its left edge.
float kresliPrepinacSkupin(Snimek& k, float vpravo, float nahore, bool skupiny);

// Places (machine rows or group places) the overview shows in its own order; none: the filtered
// list, paged and scrolled.
using VyslovnaMista = std::optional<std::span<const int>>;

// The machines of `otevrena` (empty: all) that pass the filters, `vyhovuje` of them in all, as a
// table of 5 to 7 columns by the width: one page, scrolled inside the window, and the pager.
void kresliSeznamStroju(Snimek& k, float x, float y, float sirka, std::string_view otevrena,
                        const SeznamSkupin& skupiny, int vyhovuje, VyslovnaMista mista = std::nullopt);
// The same machines as tiles in a grid; a page holds at most the 15 tiles one paint draws.
void kresliDlazdiceStroju(Snimek& k, float x, float y, float sirka, std::string_view otevrena,
                          const SeznamSkupin& skupiny, int vyhovuje, VyslovnaMista mista = std::nullopt);
// One table row per group (at most 24), a click opens the group.
void kresliSeznamPoSkupinach(Snimek& k, float x, float y, float sirka, const SeznamSkupin& skupiny,
                             VyslovnaMista mista = std::nullopt);
// One card per group (at most 24) in a grid.
void kresliDlazdice(Snimek& k, float x, float y, float sirka, const SeznamSkupin& skupiny,
                    VyslovnaMista mista = std::nullopt);

// The row record of machine row i: its action button (filled for the connect actions, which also
// get "Sledovat"), in-session highlight and its row id.
RadekTabulky radekAkceStroje(const StavKresleni& s, int i);

// "stroj", "stroje" or "strojů" for n machines.
std::string_view slovoStroju(int n);

}  // namespace okno
