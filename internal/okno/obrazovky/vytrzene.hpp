// The detached session window's content: its tab bar, then the files tab when its active tab is
// one, else the session panel. Registered as the detached painter (Kresleni::nastavMaliraVytrzeneho);
// the frame entry has set the window's scale and content size.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

void kresliVytrzene(Snimek& k);
// The focus ring of the detached window, over what it surrounds: 3 units outside the focused
// element, when the focus came from the keyboard and the element was drawn in this frame.
void kresliFokusVytrzeneho(Snimek& k);

}  // namespace okno
