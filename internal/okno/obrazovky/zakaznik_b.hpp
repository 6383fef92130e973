// The customer screens of invitations, access rights and settings: one painter per screen number,
// each a function of the state that registers its hit rectangles every paint. The footer is the
// frame's (kresliObsahOkna): it follows screens 7, 8, 9, 10 and 12 always, and screen 6 only when
// its painter says the question left the footer's place free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The painters belong to zakaznik, so their bodies find its names before the file-local names of
// the sources they compile with in one batch; the frame calls them as okno's.
namespace zakaznik {
// Screen 6: the invitation to permanent access. True when the footer fits under the question
// (its content ends above 466); a longer question runs over the footer's place.
bool kresliOtazkuPozvani(Snimek& k);
// Screen 7: the invitation code in eight boxes.
void kresliKodPozvanky(Snimek& k);
// Screen 8: what any technician may do under permanent access; a scrolling, clipped list.
void kresliPristup(Snimek& k);
// Screen 10: the rights a connected technician asks for beyond the customer's.
void kresliPristupNavic(Snimek& k);
// Screen 9: the customer's settings page.
void kresliNastaveniZakaznika(Snimek& k);
// Screen 12: the technicians with permanent access and their rights.
void kresliKdoMaPristup(Snimek& k);
}  // namespace zakaznik
using zakaznik::kresliOtazkuPozvani, zakaznik::kresliKodPozvanky, zakaznik::kresliPristup, zakaznik::kresliPristupNavic,
    zakaznik::kresliNastaveniZakaznika, zakaznik::kresliKdoMaPristup;

// What the painters of these screens share: text slots, the light look's fixed colours, the
// keyboard focus ring.
namespace zakaznik {
// Slots of platno::FormatyTextu by size and weight.
inline constexpr int Text14 = 1, Tucne14 = 3, Otazka19 = 4, Nadpis24 = 6, Polotucne14 = 9, Polotucne12 = 10,
                     Text11 = 11, Polotucne11 = 12;
inline constexpr std::uint32_t Inkoust = 0x0C1420, Druhotna = 0x4C5B6C, Tlumena = 0x7C8CA0, Akcent = 0x1E7BE8,
                               Bila = 0xFFFFFF, OkrajKarty = 0xDDE7F2, OkrajPrvku = 0xD8E2EE, Cara = 0xE3EBF5,
                               Odkaz = 0x1565C0, Popisek = 0x94A3B4, Pozor = 0xB25A2E, Inicialy = 0x3FC3FF;

// The ring shows only when `id` has the focus and it came from the keyboard.
inline bool maKruh(const Snimek& k, int id) { return id != 0 && k.z.hlavni().fokusKruh && k.z.hlavni().fokus == id; }
// The accent ring, width 2, in `o` when `id` has it (controls: 3 units outside, radius 3 larger).
inline void kruhFokusu(Snimek& k, int id, const Obdelnik& o, float polomer) {
  if (maKruh(k, id)) k.p.obrysObd(obd(o), polomer, 2, rgb(Akcent));
}
inline Obdelnik rozsir(const Obdelnik& o, float d) { return {o.vlevo - d, o.nahore - d, o.vpravo + d, o.dole + d}; }
// A text's height wrapped in `sirka`; 0 for an empty text.
inline float vyskaTextu(Snimek& k, std::string_view text, int slot, float sirka) {
  return text.empty() ? 0 : k.p.zmerVysku(text, format(slot), sirka);
}
// A link in Segoe UI 12/600 centred between the margins 26..434 by its measured width, from `nahore`
// to `dole`: in `barva`, the text colour while hovered, the ring 6 units outside horizontally and 3
// vertically; registered with the text's extent.
void kresliOdkaz(Snimek& k, int id, std::string_view text, float nahore, float dole, std::uint32_t barva);
}  // namespace zakaznik

}  // namespace okno
