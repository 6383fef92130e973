// What the customer screens of this folder draw alike: the text slot of a font named by size and
// weight, the focus ring, links, and the width of the secondary button of an answer pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The slot of FormatyTextu with that size and weight (Cascadia Mono when `mono`); a font the
// table lacks does not compile.
consteval int slotPisma(int vyska, int vaha, bool mono = false) {
  for (int i = 0; i < static_cast<int>(platno::FormatyTextu.size()); ++i) {
    const platno::Pismo& p = platno::FormatyTextu[static_cast<std::size_t>(i)];
    if (p.vyska == vyska && p.vaha == vaha && (p.rodina[0] == 'C') == mono) return i;
  }
  throw "no such text slot";
}

// Whether element `id` shows the focus ring: it has the focus and the focus came from the keyboard.
inline bool maKruhFokusu(const Snimek& k, int id) {
  return id != 0 && k.z.hlavni().fokusKruh && k.z.hlavni().fokus == id;
}
// The focus ring (accent, width 2) in rectangle `o` with radius `polomer` when `id` has it.
void kresliKruhFokusu(Snimek& k, int id, const Obdelnik& o, float polomer);

// A link: `text` in Segoe UI 12/600 centred in box `o`, `barva` or the text colour while hovered;
// `id` registered with `o`. Its focus ring, radius 8, is `kruh`, or 6 units outside `o`
// horizontally and 3 vertically.
void kresliOdkaz(Snimek& k, int id, std::string_view text, const Obdelnik& o, std::uint32_t barva,
                 std::optional<Obdelnik> kruh = std::nullopt);

// The secondary button of an answer pair: its label's width in Segoe UI 14/700 plus 44.
float sirkaVedlejsiOdpovedi(Snimek& k, std::string_view popisek);

// Fixed colours of the light look.
namespace barvy {
inline constexpr std::uint32_t Text = 0x0C1420, Druhotna = 0x4C5B6C, Tlumena = 0x7C8CA0, Akcent = 0x1E7BE8,
                               Uspech = 0x0F9C7E, Chyba = 0xE0574A, Bila = 0xFFFFFF, OkrajKarty = 0xDDE7F2,
                               OkrajPrvku = 0xD8E2EE, Najeti = 0xE3EBF5, Tonovana = 0xEAF2FB, Odkaz = 0x1565C0,
                               Popisek = 0x94A3B4, Pozor = 0xB25A2E, Pozadi = 0xF2F6FB;
}

}  // namespace okno
