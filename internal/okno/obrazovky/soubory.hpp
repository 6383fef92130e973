// The files tab: the header strip (title, machine and speed, show-hidden and actions chips, close)
// and the body (both panes, the transfer strip, drag feedback, the row menu and the delete
// confirmation or the application's question).
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The header, y 41..85, of a window w design units wide.
void kresliHlavickuSouboru(Snimek& k, float w);

// The body from y 85 to h.
void kresliSoubory(Snimek& k, float w, float h);

}  // namespace okno
