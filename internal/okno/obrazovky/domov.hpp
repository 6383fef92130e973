// Screen 0, the customer's home: the support number to read out, whether the portal answers, a new
// number, the technician's sign-in, the invitation code and the permanent-access card. Also what
// every screen number without a painter of its own shows.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

void kresliDomov(Snimek& k);

}  // namespace okno
