// The popup menu of a chip or button: its geometry from the anchor's rectangle and the rows, its
// drawing (rows, status glyphs, checks, hints, the hovered row, reasons of disabled rows as
// tooltips) and the hit rectangles of its rows. The rows come from the anchor's painter.
#pragma once

#include <cstdint>
#include <optional>

#include "okno/most/obdelnik.hpp"
#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

struct GeometrieNabidky {
  Obdelnik obdelnik;          // design units
  float sloupecNapovedy = 0;  // 44 when any row has a hint
  // The band of rows shown: all of them, or as many as the window has room for, from `prvni`.
  int prvni = 0, viditelnych = 0;
  float vyska() const { return obdelnik.dole - obdelnik.nahore; }
};

// From the anchor rectangle, the opens-upward flag, the rows and the content size of the frame. A
// menu stays inside the frame: without room below its anchor it opens upward, and one taller than
// the frame shows as many rows as the roomier side of the anchor holds, the rest scrolled to.
GeometrieNabidky kresleniRozmerNabidky(const StavKresleni& s, platno::Platno& mereni);

// Whether a menu with rows is open.
bool jeNabidka(const StavKresleni& s);

// Draws the open menu (nothing when none is open or it has no rows) and writes its rows' rectangles
// into the hit table.
void kresliNabidku(Snimek& k);

// The menu's rectangle in pixels of the main window (scale and offset of the last layout, each
// value rounded half up); none without a menu with rows, before the first layout or when a size is
// not positive.
std::optional<ObdelnikOkna> kresleniObdelnikNabidky(const StavKresleni& s, platno::Platno& mereni);

// The status glyphs a row text may start with (followed by a space), and their colour role.
std::optional<Role> rolePriznaku(std::string_view znak);

}  // namespace okno
