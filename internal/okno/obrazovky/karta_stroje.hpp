// The detail card of one machine over the console's content: state, name and summary, the main
// action and "Sledovat", automatic recording, state details, group and technicians, and the
// technician's note. Drawn while `vybranyStroj` names an existing row; the store keeps the card
// with its machine when the rows are refilled, and a paint that finds no row closes it.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The card over the content area from x, w wide, from y 41 down to `dole`.
void kresliKartuStroje(Snimek& k, float x, float w, float dole);

}  // namespace okno
