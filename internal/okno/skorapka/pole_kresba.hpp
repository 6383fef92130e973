// Drawing of the edit fields over the painted frame, where the elements they stand for are: the
// background, the visible part of the text (bullets for the password), the selection, the caret
// of the focused field and the cue text of an empty field (shown with the focus too).
#pragma once

#include <string_view>

#include "okno/stav/editace.hpp"
#include "platno/platno.hpp"

namespace okno {

// The font of a field at the window's scale (the design's 15 or 13 units).
platno::Pismo pismoPoleNaMeritku(DruhPole p, float meritko);
// A font's line height in pixels, as the placement of the fields counts it.
int vyskaRadkuPisma(int jednotek, float meritko);

// Background and text come from the look (`vzhledPole`); these are the field's own.
namespace barvy_pole {
inline constexpr platno::Barva SvetlaNapoveda{109, 109, 109}, TmavaNapoveda{120, 132, 148};
inline constexpr platno::Barva Vyber{0, 120, 215}, VybranyText{255, 255, 255};
}  // namespace barvy_pole

// Draws one visible field (the code catchers draw nothing); scrolls it first so its caret shows.
void kresliPole(platno::Platno& p, PoleEditace& pole, DruhPole druh, const UmisteniPole& kde, bool fokus,
                float meritko);
// Draws every visible field of the main window.
void kresliPole(platno::Platno& p, Editace& e, float meritko);

}  // namespace okno
