/*
 * A role's colour is found by casting the role to an index into a fixed table of light and dark
 * pairs.
 */
#include "okno/obrazovky/paleta.hpp"

#include <array>

namespace okno {

std::uint32_t paleta(Role r, bool tmavy) {
  struct Par {
    std::uint32_t svetly, tmavy;
  };
  // Rows follow the order of the Role enumerators, so one added or moved there needs the same
  // change here.
  static constexpr std::array<Par, 17> Role{{
      {0xF2F6FB, 0x070C14},
      {0x0C1420, 0xF2F6FB},
      {0x4C5B6C, 0x8494A8},
      {0x7C8CA0, 0x6B7C92},
      {0x7C8CA0, 0x5A6B80},
      {0x1E7BE8, 0x3FC3FF},
      {0x1565C0, 0x3A8DEF},
      {0xF2F6FB, 0x0C121C},
      {0xFFFFFF, 0x090F18},
      {0xD8E2EE, 0x141B26},
      {0xE3EBF5, 0x141B26},
      {0x0F9C7E, 0x3EDCB4},
      {0xE9C46A, 0xE9C46A},
      {0xF0913C, 0xF0913C},
      {0xE0574A, 0xE0574A},
      {0xFBF1DC, 0x2A2214},
      {0xEAF2FB, 0x122A47},
  }};
  const Par& p = Role[static_cast<std::size_t>(r)];
  return tmavy ? p.tmavy : p.svetly;
}

}  // namespace okno
