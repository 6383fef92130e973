// The machines section of the console (sekce 1).
#pragma once

#include "okno/obrazovky/technik.hpp"

namespace okno {

void kresliSekciStroju(Snimek& k, const Konzole& m);

}  // namespace okno
