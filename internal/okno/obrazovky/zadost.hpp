// The two questions a technician puts to the customer: screen 1, whether a technician may connect
// now, and screen 13, whether the session may be recorded. One layout: avatar, one-line question,
// explanation card, a pair of answers, a reassuring note.
#pragma once

#include <string>
#include <string_view>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

void kresliZadost(Snimek& k);
void kresliDotazNahravani(Snimek& k);

// Up to two initials: each character that is not a space and starts the name or follows a space.
std::string inicialy(std::string_view jmeno);

}  // namespace okno
