// The colour roles of the two looks: dark on the technician console (screen 4, and the detached
// window and popup menus drawn for it), light on every other screen. Colours travel as 0xRRGGBB.
#pragma once

#include <cstdint>

#include "platno/platno.hpp"

namespace okno {

enum class Role {
  Pozadi,           // clear colour of the frame and of the popup menu window
  Text,             // normal text
  DruhotnyText,     // second lines, labels
  TlumenyText,      // hints, empty states, neutral glyphs
  SlabyText,        // the dimmest labels of the console
  Akcent,           // links, selected and focused items
  SilnyAkcent,      // pressed or emphasised accent
  Plocha,           // panels, hovered chips, hover fills of list buttons
  VyvysenaPlocha,   // cards and boxes
  Cara,             // borders and separators
  Najeti,           // hovered rows
  Uspech,           // "●" and "✓", success texts
  Varovani,         // "◐", warnings
  Pozor,            // "⚠", outdated versions
  Chyba,            // "✕", failures
  TepleTonovani,    // highlighted machine cards and rows
  VybraneTonovani,  // an active chip
};

// The value of a role in the dark (technician) or light look.
std::uint32_t paleta(Role r, bool tmavy);

inline platno::Barva rgb(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

// The look of the edit fields (their background and text differ from the roles in the light look).
struct VzhledPole {
  std::uint32_t pozadi, text;
};
inline VzhledPole vzhledPole(bool tmavy) {
  return tmavy ? VzhledPole{0x070C14, 0xF2F6FB} : VzhledPole{0xFFFFFF, 0x0C1420};
}

}  // namespace okno
