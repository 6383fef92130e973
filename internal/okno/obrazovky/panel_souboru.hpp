// One pane of the files tab: pane 0 this computer, pane 1 the machine. Header (title, sort chips,
// search box), known places, the breadcrumb of the current folder with the up button, the list
// (only the rows in view are drawn and registered), scroll bar and footer.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// Draws pane `panel` into r and writes what the hit test and scrolling read into its record
// (rectangle, largest and clamped offset, first visible row, visible height, scroll track,
// breadcrumb prefixes).
void kresliPanelSouboru(Snimek& k, int panel, const Obdelnik& r);

}  // namespace okno
