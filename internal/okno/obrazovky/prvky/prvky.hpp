// The shared pieces every painter draws with, in design units against the canvas of the paint in
// progress: text in a rectangle, text shortened to a width, the menu chip, the busy spinner, the
// caption glyphs, and the joining of a multi-line note into one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "okno/obrazovky/paleta.hpp"
#include "okno/stav/stav.hpp"
#include "okno/zasahy/zasahy.hpp"
#include "platno/platno.hpp"

namespace okno {

// One paint of one window: the state it is drawn from, the hit table it fills, the canvas.
struct Snimek {
  StavKresleni& s;
  Zasahy& z;
  platno::Platno& p;
  // Tooltips of rows go into the frame's list only in the main window's paint (the popup window
  // shows the rows the main paint has already listed).
  bool bubliny = true;

  bool tmavy() const { return s.obrazovka == obrazovka::Technik; }
  std::uint32_t barva(Role r) const { return paleta(r, tmavy()); }
  // This look's value of a pair written dark / light.
  std::uint32_t barva(std::uint32_t tmava, std::uint32_t svetla) const { return tmavy() ? tmava : svetla; }
  // The hovered id of the window being drawn.
  int najeto() const { return s.kreslimVytrzene ? z.najetoVytrzene() : z.najeto(); }
};

// Text slots by use (the table is platno::FormatyTextu).
namespace slot {
inline constexpr int Text14 = 1, Text12 = 2, Polotucne12 = 10, Text11 = 11, Ikony = platno::SlotIkon;
inline constexpr int Polotucne13 = 0, Tucne14 = 3, Tucne19 = 4, Polotucne11 = 12, Mono12 = 13, Mono11 = 14,
                     Popisek9 = 15, Text13 = 16;
}  // namespace slot
inline const platno::Pismo& format(int slot) { return platno::FormatyTextu[static_cast<std::size_t>(slot)]; }

inline platno::Obd obd(const Obdelnik& o) { return {o.vlevo, o.nahore, o.vpravo, o.dole}; }

// The whole text in the rectangle (wrapped, centred vertically); nothing for an empty text. The
// glyph slot's caption glyphs are drawn as paths.
void kresliText(Snimek& k, std::string_view text, int slot, const Obdelnik& o, std::uint32_t barva,
                platno::Zarovnani z = platno::Zarovnani::Vlevo);

// The "✕" that closes the start's notices, registered under idy::ZavritUpozorneni; `najeto` is its
// colour under the pointer.
void kresliZavreniUpozorneni(Snimek& k, const Obdelnik& o, std::uint32_t najeto, std::uint32_t barva);

// The source cut to `jednotek` − 1 UTF-16 units, then shortened with "…" until it is at most `mez`
// wide: the longest start that fits, at least its first character and "…". A text of fewer than
// two characters stays as it is.
std::string zkratText(platno::Platno& p, std::string_view zdroj, const platno::Pismo& f, float mez,
                      std::size_t jednotek);

// A menu chip with its label and drop-down mark at left x, centred on y, registered under `id`
// (the anchor rectangle too when its menu is open); its right edge, for laying chips out.
float kresliCip(Snimek& k, float x, float y, std::string_view text, bool vybrano, int id);

// A filled button, its text (12 semibold) centred in the rectangle moved down by `posunTextu`,
// registered under its id; `najeta` fills it while hovered.
void kresliPlneTlacitko(Snimek& k, int id, const Obdelnik& r, std::string_view text, std::uint32_t vypln,
                        std::uint32_t najeta, std::uint32_t barvaTextu, float polomer = 7, float posunTextu = 0);

// The busy spinner: eight dots round (x, y), the one at `faze` (0..7) opaque, then the caption.
void kresliCekani(Snimek& k, float x, float y, std::string_view popisek, int faze);

// The first n non-empty lines, each cut to 95 characters, joined by two spaces into at most
// `jednotek` − 1 UTF-16 units; how many non-empty lines were left out.
int kresleniSpojRadky(std::string_view text, int n, std::size_t jednotek, std::string& vystup);

// The caption buttons' glyphs of the glyph slot, as paths centred in the box.
inline constexpr char32_t IkonaMinimalizovat = 0xE921, IkonaMaximalizovat = 0xE922, IkonaObnovit = 0xE923,
                          IkonaZavrit = 0xE8BB;
// False for a character that is not one of them (nothing drawn).
bool kresliIkonu(platno::Platno& p, char32_t kod, const Obdelnik& box, std::uint32_t barva);

}  // namespace okno
