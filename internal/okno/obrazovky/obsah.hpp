// The main window's content: which painter draws the screen number, then the footer and the
// portal-outage overlay over it. The frame around it (resets, transform, popup menu, tooltip) is
// Kresleni's; `nastavObrazovky` puts this content into its painter table for every screen.
#pragma once

#include "okno/obrazovky/kresleni.hpp"
#include "okno/zasahy/klik.hpp"

namespace okno {

// One frame's content of the main window. `h`: the shell's values the screens read (sign-in
// running); none counts as all clear.
void kresliObsahOkna(Snimek& k, const HodnotySkorapky* h = nullptr);

// Registers kresliObsahOkna for every screen number (unknown numbers too, through screen 0).
void nastavObrazovky(Kresleni& k, const HodnotySkorapky* h = nullptr);

// The portal-outage notice over the screen (customer screens from the top, the console below its
// tab bar); drawn by kresliObsahOkna when it applies.
void kresliVypadek(Snimek& k);

// Screen 11: the loading title and spinner.
void kresliNacitani(Snimek& k);

}  // namespace okno
