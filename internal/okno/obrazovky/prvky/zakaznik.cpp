/*
 * Draws the controls of the customer window straight onto the canvas, and those that take input
 * register their rectangle under an id in the same call. Nothing is remembered here between
 * paints: press and focus are read from the hit table of the window being drawn and hover from the
 * snapshot, so a control must keep its id from one paint to the next. State such as checked or
 * selected comes in as an argument and is only shown, never changed. Functions that return a
 * coordinate give the caller the place where the next piece can start.
 */
#include "okno/obrazovky/prvky/zakaznik.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "cestina/cestina.hpp"
#include "okno/obrazovky/zakaznicke.hpp"

namespace okno {

namespace {

using platno::Zarovnani;

// Text slots of platno::FormatyTextu by face, size and weight.
constexpr int Normalni14 = 1, Kod32 = 5, Tucne15 = 8, Polotucne14 = 9, Normalni11 = 11, Polotucne9 = 15;
using slot::Polotucne13, slot::Tucne14, slot::Polotucne12, slot::Polotucne11;

// PlochaStisku is also the line under a settings row and the track of a disabled switch that is
// off, so changing it shows there too.
constexpr std::uint32_t Inkoust = 0x0C1420, Plocha = 0xF2F6FB, PlochaStisku = 0xE3EBF5;

// The main and the torn-off window keep separate press and focus states. kreslimVytrzene has to
// match the window being painted, or a control would show the other window's state.
const TabulkaZasahu& tabulkaOkna(const Snimek& k) { return k.s.kreslimVytrzene ? k.z.vytrzena() : k.z.hlavni(); }
// Id 0 stands for no control and never looks pressed, hovered or focused, whatever the table
// holds.
bool stisknuto(const Snimek& k, int id) { return id != 0 && tabulkaOkna(k).stisknuto == id; }
bool najeto(const Snimek& k, int id) { return id != 0 && k.najeto() == id; }
// The ring shows only when the focus came from the keyboard.
bool sKruhem(const Snimek& k, int id) { return id != 0 && tabulkaOkna(k).fokusKruh && tabulkaOkna(k).fokus == id; }

// Moves the focus ring 3 outside a button; the ring's radius grows by the same 3, from 9 to 12 or
// from 12 to 15.
Obdelnik rozsir(const Obdelnik& o, float d) { return {o.vlevo - d, o.nahore - d, o.vpravo + d, o.dole + d}; }

void kruh(Snimek& k, int id, const Obdelnik& o, float polomer, std::uint32_t barva) {
  if (sKruhem(k, id)) k.p.obrysObd(obd(o), polomer, 2, rgb(barva));
}

float sirkaTextuZakaznika(Snimek& k, std::string_view text, int slot) {
  return text.empty() ? 0 : k.p.zmer(text, format(slot));
}

// The height of a text wrapped in `w`; 0 for an empty one.
float vyska(Snimek& k, std::string_view text, int slot, float w) {
  return text.empty() ? 0 : k.p.zmerVysku(text, format(slot), w);
}

}  // namespace

// The left side shows the version or, without the server, a warning. The right side, only if
// `odkaz` is set, holds at most one link.
void kresliPaticku(Snimek& k, bool odkaz) {
  const StavKresleni& s = k.s;
  if (s.portalDostupny) {
    // 1 means the version is current and 2 that a newer one exists; any other value adds no suffix
    // and keeps the neutral colour.
    const char* pripona = s.stavVerze == 1 ? " · aktuální" : s.stavVerze == 2 ? " · je novější" : "";
    const std::uint32_t barva = s.stavVerze == 1 ? 0x0B7A62 : s.stavVerze == 2 ? barvy::Pozor : barvy::Druhotna;
    Text<224> radek;
    radek.nastav(fmt::format("Vorlanex {}{}", s.textVerze.pohled(), pripona));
    kresliText(k, radek.pohled(), Normalni11, {26, 474, 304, 502}, barva);
  } else {
    k.p.vyplnObd({26, 486, 33, 493}, 0, rgb(barvy::Pozor));
    kresliText(k, "Server nedostupný", Normalni11, {40, 474, 304, 502}, barvy::Pozor);
  }
  if (!odkaz) return;
  // Installing takes precedence over a new version, as both links would use the same place. With
  // neither, the id is 0 and nothing is drawn or registered.
  const int id = s.nabidnoutInstalaci ? idy::OtevritInstalaci : s.stavVerze == 2 ? idy::NovaVerze : 0;
  if (id == 0) return;
  const Obdelnik r{294, 474, 434, 502};
  kresliText(k, id == idy::OtevritInstalaci ? "Nainstalovat do počítače" : "Stáhnout novou verzi", Polotucne11, r,
             najeto(k, id) ? Inkoust : barvy::Odkaz, Zarovnani::Vpravo);
  k.z.zaregistruj(id, r);
}

void kresliZpet(Snimek& k, int id) {
  constexpr std::string_view Popisek = "← Zpět";
  // The clickable width follows the measured label, 26 of left margin plus 4 to spare, so it
  // adapts to the font.
  const float e = 30 + sirkaTextuZakaznika(k, Popisek, Polotucne12);
  const Obdelnik r{26, 18, e, 38};
  kresliText(k, Popisek, Polotucne12, r, najeto(k, id) ? Inkoust : barvy::Tlumena);
  kruh(k, id, {20, 16, e + 6, 40}, 8, barvy::Akcent);
  k.z.zaregistruj(id, r);
}

void kresliTlacitko(Snimek& k, int id, std::string_view popisek, const Obdelnik& r) {
  // The fill changes on a press in the light theme only; hover has no effect here, unlike in
  // kresliVelkeTlacitko.
  k.p.vyplnObd(obd(r), 9, rgb(stisknuto(k, id) && !k.tmavy() ? barvy::Odkaz : barvy::Akcent));
  kresliText(k, popisek, Tucne14, r, barvy::Bila, Zarovnani::NaStred);
  kruh(k, id, rozsir(r, 3), 12, k.tmavy() ? barvy::Akcent : barvy::Odkaz);
  k.z.zaregistruj(id, r);
}

void kresliVedlejsiTlacitko(Snimek& k, int id, std::string_view popisek, const Obdelnik& r,
                            std::uint32_t barvaPopisku) {
  // Hover and press share one fill. At rest none is drawn and the background shows through the
  // outline.
  if (stisknuto(k, id) || najeto(k, id)) k.p.vyplnObd(obd(r), 9, rgb(PlochaStisku));
  k.p.obrysObd(obd(r), 9, 1, rgb(barvy::OkrajPrvku));
  kresliText(k, popisek, Tucne14, r, barvaPopisku, Zarovnani::NaStred);
  kruh(k, id, rozsir(r, 3), 12, barvy::Akcent);
  k.z.zaregistruj(id, r);
}

void kresliVelkeTlacitko(Snimek& k, int id, std::string_view popisek, const Obdelnik& r) {
  k.p.vyplnObd(obd(r), 12, rgb(stisknuto(k, id) || najeto(k, id) ? barvy::Odkaz : barvy::Akcent));
  kresliText(k, popisek, Tucne15, r, barvy::Bila, Zarovnani::NaStred);
  kruh(k, id, rozsir(r, 3), 15, barvy::Odkaz);
  k.z.zaregistruj(id, r);
}

// `w` spans the box and its label together, and that whole strip is registered, so a click on the
// label counts as one on the box.
void kresliZaskrtavatko(Snimek& k, int id, bool zaskrtnuto, std::string_view popisek, float x, float y, float w) {
  const Obdelnik box{x, y + 2, x + 18, y + 20};
  k.p.vyplnObd(obd(box), 5, rgb(zaskrtnuto ? barvy::Akcent : Plocha));
  k.p.obrysObd(obd(box), 5, 1, rgb(zaskrtnuto ? barvy::Akcent : barvy::OkrajPrvku));
  if (zaskrtnuto) kresliText(k, "✓", Polotucne13, box, barvy::Bila, Zarovnani::NaStred);
  kresliText(k, popisek, Normalni14, {x + 26, y, x + w, y + 22}, najeto(k, id) ? Inkoust : barvy::Druhotna);
  kruh(k, id, {x - 6, y - 3, x + w + 6, y + 25}, 8, barvy::Akcent);
  k.z.zaregistruj(id, {x, y, x + w, y + 22});
}

// Draws the label, the frame and its focus outline, but not the field's contents. From y the whole
// takes 64: the label 16, a gap of 4 and the frame 44.
void kresliVstupniPole(Snimek& k, int id, std::string_view popisek, float y) {
  kresliText(k, popisek, Polotucne12, {26, y, 434, y + 16}, barvy::Druhotna);
  const Obdelnik ramec{26, y + 20, 434, y + 64};
  k.p.vyplnObd(obd(ramec), 10, rgb(barvy::Bila));
  // The outline follows the focus however it came, a click included.
  const bool fokus = id != 0 && tabulkaOkna(k).fokus == id;
  k.p.obrysObd(obd(ramec), 10, fokus ? 2 : 1, rgb(fokus ? barvy::Akcent : 0xDDE7F2));
  k.z.zaregistruj(id, ramec);
}

void kresliPolickaKodu(Snimek& k, const PolickaKodu& pole, int id, bool aktivni, float x, float y, float bw, float bh,
                       int skupina, float mezera, float mezeraSkupin) {
  // Characters and rectangles come in two separate arrays; the shorter one sets the count, so
  // neither is overrun.
  const int n = static_cast<int>(std::min(pole.znaky.size(), pole.boxy.size()));
  if (n == 0) return;
  // A cursor past the end stays on the last box: with 6 boxes, 6 becomes 5. Without focus it is
  // −1, which matches no box.
  const int kurzor = aktivni && pole.aktivni ? std::clamp(pole.kurzor, 0, n - 1) : -1;
  float xi = x;
  for (int i = 0; i < n; ++i) {
    const Obdelnik r{xi, y, xi + bw, y + bh};
    // Each box's rectangle is handed back through `boxy`, since the hit table gets only one area
    // for the whole code.
    pole.boxy[static_cast<std::size_t>(i)] = r;
    const char znak = pole.znaky[static_cast<std::size_t>(i)];
    k.p.vyplnObd(obd(r), 8, rgb(k.barva(0x070C14, Plocha)));
    if (i == kurzor) k.p.obrysObd(obd(r), 8, 2, rgb(barvy::Akcent));
    else
      k.p.obrysObd(obd(r), 8, 1,
                   rgb(znak != 0 ? k.barva(0x1A2230, barvy::OkrajPrvku) : k.barva(0x141B26, barvy::OkrajPrvku)));
    if (znak != 0) kresliText(k, std::string(1, znak), Kod32, r, k.barva(Plocha, Inkoust), Zarovnani::NaStred);
    // With groups of 3 the wider gap follows the third and sixth box. The test for a positive
    // `skupina` comes first because a remainder by 0 is undefined.
    xi += bw + (skupina > 0 && (i + 1) % skupina == 0 ? mezeraSkupin : mezera);
  }
  k.z.zaregistruj(id, {x, y, xi, y + bh});
}

// Only paints the switch. It takes no id and registers nothing, so clicks have to be handled by
// whatever area the caller registers.
void kresliPrepinacZakaznika(Snimek& k, const Obdelnik& r, bool zapnuto, bool povoleno) {
  const std::uint32_t draha = povoleno ? (zapnuto ? barvy::Akcent : 0xCBD8E7) : (zapnuto ? 0xA9C7EA : PlochaStisku);
  k.p.vyplnObd(obd(r), 12, rgb(draha));
  // The knob is 20 wide and keeps 2 from the track's edge on either side.
  const float l = zapnuto ? r.vpravo - 22 : r.vlevo + 2;
  k.p.vyplnObd({l, r.nahore + 2, l + 20, r.dole - 2}, 10, rgb(povoleno ? barvy::Bila : 0xF4F8FC));
}

void kresliPosuvnikZakaznika(Snimek& k, float nahore, float dole, float posun, float max, float obsah) {
  // Nothing to scroll means no bar, and the division by `max` below is never reached with 0.
  if (max <= 0) return;
  const float v = dole - nahore;
  k.p.vyplnObd({450, nahore, 453, dole}, 2, rgb(0xE3EBF5));
  // The thumb is to the track as the visible height is to the contents: 300 visible of 600 gives
  // 150, and never under 30. `posun` is not clamped here, so it must already lie between 0 and
  // `max`.
  const float palec = std::max(30.0f, v * v / obsah);
  const float top = nahore + posun / max * (v - palec);
  k.p.vyplnObd({450, top, 453, top + palec}, 2, rgb(0xAEBFD2));
}

float vyskaRadkuPrava(Snimek& k, int i) {
  // The index is checked against both the reported count and the array's capacity, so a count that
  // is too large cannot lead past the array. A row outside has no height.
  if (i < 0 || i >= std::min(k.s.pocetPrav, MaxPrav)) return 0;
  const RadekPrava& r = k.s.prava[static_cast<std::size_t>(i)];
  float d = vyska(k, r.popis.pohled(), Normalni11, 354);
  if (!r.platne) d += vyska(k, "Zatím to program neumí.", Normalni11, 354) + 2;
  return d + 42;
}

// The height grows with the wrapped description: 48 without one, plus its measured height. The
// result is the y just below the separator, ready to be passed as the next row's y.
float kresliRadekNastaveni(Snimek& k, int id, float y, std::string_view titulek, std::string_view popis,
                           std::string_view akce, bool povoleno) {
  const float rw = akce.empty() ? 0 : sirkaTextuZakaznika(k, akce, Polotucne12) + 8;
  // Title and description get what the action leaves them: an action 60 wide makes rw 68 and c
  // 324.
  const float c = 392 - rw;
  const float d = vyska(k, popis, Normalni11, c);
  const float z = y + 48 + d;
  const Obdelnik radek{26, y, 434, z};
  const bool nad = povoleno && najeto(k, id);
  if (nad) k.p.vyplnObd(obd(radek), 10, rgb(barvy::Bila));
  kresliText(k, titulek, Polotucne14, {38, y + 12, 38 + c, y + 32}, povoleno ? Inkoust : barvy::Tlumena);
  kresliText(k, popis, Normalni11, {38, y + 34, 38 + c, y + 38 + d}, barvy::Tlumena);
  kresliText(k, akce, Polotucne12, {434 - rw - 12, y + 12, 422, y + 32},
             !povoleno ? 0x94A3B4
             : nad     ? Inkoust
                       : barvy::Odkaz,
             Zarovnani::Vpravo);
  // A disabled row gets neither a ring nor a registration, so it cannot be clicked.
  if (povoleno) {
    kruh(k, id, radek, 10, barvy::Akcent);
    k.z.zaregistruj(id, radek);
  }
  k.p.vyplnObd({26, z, 434, z + 1}, 0, rgb(PlochaStisku));
  return z + 1;
}

float kresliPopisSkupiny(Snimek& k, float x, float y, std::string_view text) {
  // The caption is cut to the fixed-size text before it is capitalised and measured, so the
  // returned right edge matches what was drawn.
  Text<24> kratky;
  kratky.nastav(text);
  const std::string velky = cestina::velkaPismena(kratky.pohled());
  const float w = sirkaTextuZakaznika(k, velky, Polotucne9);
  kresliText(k, velky, Polotucne9, {x, y - 8, x + w + 2, y + 8}, k.barva(0x5A6B80, barvy::Tlumena));
  return x + w;
}

float kresliSegment(Snimek& k, float x, float y, std::string_view text, bool vybrano, int id, float minSirka,
                    std::uint32_t vyplnVybraneho, std::uint32_t textVybraneho) {
  // The label plus 10 on each side, but at least minSirka, which lets a caller give short segments
  // an equal width. y is the centre line, 13 above and below.
  const float w = std::max(minSirka, sirkaTextuZakaznika(k, text, Polotucne12) + 20);
  const Obdelnik r{x, y - 13, x + w, y + 13};
  // Selection wins over hover. A selected segment is still registered below, so clicking it again
  // reaches its id.
  if (vybrano) k.p.vyplnObd(obd(r), 6, rgb(vyplnVybraneho));
  else if (najeto(k, id)) k.p.vyplnObd(obd(r), 6, rgb(k.barva(0x0C121C, Plocha)));
  kresliText(k, text, Polotucne12, r, vybrano ? textVybraneho : k.barva(0x8494A8, barvy::Druhotna), Zarovnani::NaStred);
  k.z.zaregistruj(id, r);
  return x + w;
}

}  // namespace okno
