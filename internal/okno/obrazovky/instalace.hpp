// Screen 5: installing the program for all users in four phases: the offer with its options, the
// steps while installing, success, failure. Opened for a plain installation or on the way to
// permanent access, which changes a few texts.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

void kresliInstalaci(Snimek& k);

}  // namespace okno
