// The question dialog the application asks through the window (overwrite, cancel a transfer, end a
// session with files moving, sign out): a dimmed band, a dark box with the title, the wrapped
// message, the optional "Příště se neptat" box and up to three buttons from the right. It only
// draws and registers; the window layer answers.
#pragma once

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The dialog over the band from `nahore` to `dole` of an area `sirka` wide (the files tab below its
// header, the console below its tab bar, a session below its panel), from the open question of the
// state; stores the box in `soubory.otazka.dialog` (the detached window's in `dialogVytrzene`) for
// the hit test.
void kresliOtazku(Snimek& k, float sirka, float dole, float nahore);

}  // namespace okno
