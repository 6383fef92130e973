// The technician's sign-in from the customer window: screen 2 through the browser (the device code
// that must match the browser's), screen 3 with e-mail and password, whose edit fields the shell
// places over the frames registered here (ids 119, 120).
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// Draws its own footer, without the install and update links.
void kresliPrihlaseniProhlizecem(Snimek& k);
// `bezi`: a sign-in is running; its button is then an inert grey pill.
void kresliPrihlaseniEmailem(Snimek& k, bool bezi);

}  // namespace okno
