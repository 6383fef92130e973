// Input state of the drawn window: the two rows of code boxes, the tab drag.
#pragma once

#include <array>
#include <cstdint>

#include "okno/stav/text.hpp"

namespace okno {

struct Obdelnik {
  float vlevo = 0, nahore = 0, vpravo = 0, dole = 0;
  bool obsahuje(float x, float y) const { return x >= vlevo && x < vpravo && y >= nahore && y < dole; }
};

// The technician's entry of a customer's ten-digit support number (hit id 121).
struct PoleCisla {
  std::array<char, 10> cislice{};  // 0 = empty box
  int kurzor = 0;
  bool fokus = false;
  std::array<Obdelnik, 10> boxy{};  // written by the painter
  Text<160> zprava;                 // what a paste found wrong
  Text<200> stav;                   // the status line while the technician mode is on
  bool stavSelhani = false;         // that line reports a failure
};

// The customer's eight-character invitation code (screen 7, hit id 18).
struct PolePozvanky {
  std::array<char, 8> znaky{};  // 0 = empty box
  int kurzor = 0;
  bool fokus = false;
  std::array<Obdelnik, 8> boxy{};
};

inline constexpr std::string_view AbecedaPozvanky = "23456789abcdefghjkmnpqrstuvwxyz";

// A tab being dragged to a new place; x values in design units.
struct TahZalozky {
  bool ceka = false, pohyb = false;
  int okno = 0;  // 0 main, 1 detached
  int od = 0;
  float uchop = 0, startX = 0, aktualniX = 0;
};

// What the tab bar painter left of a window's strip.
struct PasZalozek {
  float zacatek = 0, krok = 0;  // krok: tab width + gap
  int pocet = 0;                // tabs drawn
};

// Windows virtual-key codes the shortcut slots store.
namespace vk {
inline constexpr std::int32_t Vlevo = 0x25, Vpravo = 0x27, F1 = 0x70, F12 = 0x7B;
}

}  // namespace okno
