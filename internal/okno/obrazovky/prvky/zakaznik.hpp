// The widgets of the customer screens (the light look on the 460 × 508 design canvas) and the small
// widgets of both looks that lay out groups of options: code boxes, group labels and segments. Each
// draws from the state and the hit table of the paint in progress (hover, press, keyboard focus),
// registers its rectangle under its id and draws its focus ring only after keyboard navigation
// (the focus-ring flag), except the text field frame, whose outline follows any focus.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The footer strip (y 474..502): the version and its update state, or "Server nedostupný" while the
// portal does not answer; with `odkaz`, the install link (112) or else the new-version link (45).
void kresliPaticku(Snimek& k, bool odkaz);

// The "← Zpět" link at the top left, registered under `id`.
void kresliZpet(Snimek& k, int id);

// The filled primary button (radius 9); on the console it does not darken while pressed.
void kresliTlacitko(Snimek& k, int id, std::string_view popisek, const Obdelnik& r);

// The outlined secondary button (radius 9), its label in `barvaPopisku` (0xRRGGBB).
void kresliVedlejsiTlacitko(Snimek& k, int id, std::string_view popisek, const Obdelnik& r, std::uint32_t barvaPopisku);

// The large filled button (radius 12); darker while pressed or hovered.
void kresliVelkeTlacitko(Snimek& k, int id, std::string_view popisek, const Obdelnik& r);

// A check box at (x, y) with its label running to x + sirka; registered as (x, y, x + sirka, y + 22).
void kresliZaskrtavatko(Snimek& k, int id, bool zaskrtnuto, std::string_view popisek, float x, float y, float sirka);

// The caption and white frame (26, y + 20, 434, y + 64) of an edit field; the shell's own edit
// field of that id sits inside the frame.
void kresliVstupniPole(Snimek& k, int id, std::string_view popisek, float y);

// The code boxes' view of a code record: one character per box (0 = empty), the box rectangles the
// painter writes for the caret placement, the caret and whether the entry has it.
struct PolickaKodu {
  std::span<const char> znaky;
  std::span<Obdelnik> boxy;  // at least as many as znaky
  int kurzor = 0;
  bool aktivni = false;
};
inline PolickaKodu polickaKodu(PoleCisla& c) { return {c.cislice, c.boxy, c.kurzor, c.fokus}; }
inline PolickaKodu polickaKodu(PolePozvanky& c) { return {c.znaky, c.boxy, c.kurzor, c.fokus}; }

// A row of code boxes bw × bh from (x, y): after every box a gap of `mezera`, after every `skupina`
// boxes `mezeraSkupin` instead. The caret box is highlighted when `aktivni` and the record's own
// flag are both set. The row, one trailing gap included, is registered under `id`.
void kresliPolickaKodu(Snimek& k, const PolickaKodu& pole, int id, bool aktivni, float x, float y, float bw, float bh,
                       int skupina, float mezera, float mezeraSkupin);

// The toggle switch of a rights row in r; registers nothing (the row does). Named apart from the
// console's switch, which has its own look and registers an id.
void kresliPrepinacZakaznika(Snimek& k, const Obdelnik& r, bool zapnuto, bool povoleno);

// The thin scroll bar at the canvas's right edge (x 450..453) from `nahore` to `dole`: its thumb
// shows offset `posun` of `max` in content `obsah` units tall. Nothing while nothing scrolls.
void kresliPosuvnikZakaznika(Snimek& k, float nahore, float dole, float posun, float max, float obsah);

// The height of rights row i of the rights screen (0 outside the rows).
float vyskaRadkuPrava(Snimek& k, int i);

// A row of the customer settings screen from `y`; registered only when `povoleno`. Returns the
// next row's top (below the row's divider).
float kresliRadekNastaveni(Snimek& k, int id, float y, std::string_view titulek, std::string_view popis,
                           std::string_view akce, bool povoleno);

// The small upper-case label before a group of options, centred on y; where it ends.
float kresliPopisSkupiny(Snimek& k, float x, float y, std::string_view text);

// One option of a segmented group from x, centred on y, at least `minSirka` wide; where it ends.
float kresliSegment(Snimek& k, float x, float y, std::string_view text, bool vybrano, int id, float minSirka,
                    std::uint32_t vyplnVybraneho, std::uint32_t textVybraneho);

}  // namespace okno
