// The rows of the console's settings page: section card, option chips, switch, value, button and
// shortcut rows. Colours follow the screen's look.
#include <array>
#include <string>
#include <string_view>

#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

namespace {

// The index is the shortcut slot that kresliZkratkuRadek receives and that k.s.zkratky uses too,
// so the order here must follow the slots: slot 2 is "Zavřít záložku relace". The array's size is
// also the limit of valid slots.
constexpr std::array<std::string_view, 5> PopisyZkratek{"Hledat stroj nebo vložit kód", "Přepínat záložky",
                                                        "Zavřít záložku relace", "Přepínat monitory", "Celá obrazovka"};

std::uint32_t textRadku(const Snimek& k) { return k.barva(0xF2F6FB, 0x0C1420); }
std::uint32_t obrys(const Snimek& k) { return k.barva(0x141B26, 0xD8E2EE); }
// A description: dimmer while its row is disabled (technician look).
std::uint32_t barvaPopisu(const Snimek& k, bool zakazano) {
  // The light look has one description colour for both states; there a disabled row shows only in
  // its title.
  return k.tmavy() ? (zakazano ? 0x5A6B80 : 0x6B7C92) : 0x7C8CA0;
}

// Title and description of a row, up to `t`.
void kresliNazevAPopis(Snimek& k, float x, float y, float t, std::string_view titulek, std::string_view popis,
                       bool zakazano) {
  // The two boxes overlap by 2 units, which is harmless for single lines because text is centred
  // vertically: for y 100 the title has 108..130 and the description 128..150.
  kresliText(k, titulek, FormatTucny14, {x, y + 8, t, y + 30}, zakazano ? k.barva(0x6B7C92, 0x7C8CA0) : textRadku(k));
  kresliText(k, popis, slot::Text12, {x, y + 28, t, y + 50}, barvaPopisu(k, zakazano));
}

// A bordered button of a row, filled while hovered.
void kresliTlacitkoRadku(Snimek& k, const Obdelnik& o, std::string_view popisek, int slot, std::uint32_t barva,
                         int id) {
  k.p.vyplnObd(obd(o), 8, rgb(k.najeto() == id ? k.barva(0x0C121C, 0xF2F6FB) : k.barva(0x090F18, 0xFFFFFF)));
  k.p.obrysObd(obd(o), 8, 1, rgb(obrys(k)));
  kresliText(k, popisek, slot, o, barva, platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, o);
}

}  // namespace

// The caller gives the card's whole rectangle in advance, as nothing here measures the content.
// The result is the y of the first row under the heading: a card whose top is 20 returns 64.
float kresliKartuNastaveni(Snimek& k, const Obdelnik& o, std::string_view titulek, std::string_view odznak,
                           std::string_view poznamka) {
  k.p.vyplnObd(obd(o), 12, rgb(k.barva(0x0C121C, 0xF2F6FB)));
  k.p.obrysObd(obd(o), 12, 1, rgb(obrys(k)));
  const std::uint32_t tlumeny = k.barva(0x6B7C92, 0x7C8CA0);
  const Obdelnik radek{o.vlevo + 20, o.nahore + 14, o.vpravo - 20, o.nahore + 34};
  kresliText(k, titulek, slot::Text12, radek, tlumeny);
  if (!odznak.empty()) {
    // The pill starts 12 after the title, which itself starts 20 in, hence 32. With 6 units per
    // character and the card's left edge at 10, "OBECNÉ" puts it at 10 + 32 + 36 = 78, and
    // "Správce" makes it 42 + 18 = 60 wide. Radius 9 is half its height, so its ends are round.
    const float l = o.vlevo + 32 + sirkaTextu(k, titulek, slot::Text12);
    const Obdelnik pilulka{l, o.nahore + 15, l + sirkaTextu(k, odznak, slot::Text12) + 18, o.nahore + 33};
    k.p.obrysObd(obd(pilulka), 9, 1, rgb(obrys(k)));
    kresliText(k, odznak, slot::Text12, pilulka, tlumeny, platno::Zarovnani::NaStred);
  }
  // The note is right-aligned in the same rectangle as the title, so title, pill and note have to
  // fit on one line together.
  kresliText(k, poznamka, slot::Text12, radek, k.barva(0x5A6B80, 0x7C8CA0), platno::Zarovnani::Vpravo);
  return o.nahore + 44;
}

// `a` is the width the caller reserves for the chips; the chips themselves are not measured. From
// 20 to 620 with 200 reserved, 400 is left, and a title or description wider than that sends the
// chips below; exactly 400 still fits. kresliRadekVoleb decides by this same call, so equal
// arguments tell the row's height beforehand.
bool volbyPodTextem(Snimek& k, float x, float vpravo, std::string_view titulek, std::string_view popis, float a) {
  const float misto = vpravo - a - x;
  return misto < sirkaTextu(k, titulek, FormatTucny14) || misto < sirkaTextu(k, popis, slot::Text12);
}

float kresliRadekVoleb(Snimek& k, float x, float vpravo, float y, std::string_view titulek, std::string_view popis,
                       std::span<const std::string_view> volby, int vybrana, int prvniId, float a, bool zakazano) {
  const bool pod = volbyPodTextem(k, x, vpravo, titulek, popis, a);
  kresliNazevAPopis(k, x, y, pod ? vpravo : vpravo - a, titulek, popis, zakazano);
  // Below the text the chips start at y + 56, clear of the description's box, which ends at y +
  // 50.
  const float nahore = y + (pod ? 56 : 16);
  float e = vpravo - 4;
  // Chips are laid from the right edge leftwards, as each one's place depends on the widths of
  // those to its right. The signed index lets the loop end at −1 and skip an empty list.
  for (int i = static_cast<int>(volby.size()) - 1; i >= 0; --i) {
    const std::string_view v = volby[static_cast<std::size_t>(i)];
    const Obdelnik o{e - sirkaTextu(k, v, slot::Text12) - 26, nahore, e, nahore + 26};
    // Ids follow the order of `volby`, not the drawing order, so the caller needs volby.size()
    // consecutive ids from prvniId.
    const int id = prvniId + i;
    std::uint32_t barva = textRadku(k);
    // The order of the cases matters: disabled comes before selected, so a disabled row hides its
    // selection, and selected comes before hovered, so the blue chip does not change under the
    // pointer.
    if (zakazano) {
      k.p.obrysObd(obd(o), 8, 1, rgb(obrys(k)));
      barva = k.barva(0x5A6B80, 0x7C8CA0);
    } else if (i == vybrana) {
      k.p.vyplnObd(obd(o), 8, rgb(0x1E7BE8));
      barva = 0xFFFFFF;
    } else if (k.najeto() == id) {
      k.p.vyplnObd(obd(o), 8, rgb(k.barva(0x0C121C, 0xF2F6FB)));
    } else {
      k.p.obrysObd(obd(o), 8, 1, rgb(obrys(k)));
    }
    kresliText(k, v, slot::Text12, o, barva, platno::Zarovnani::NaStred);
    if (!zakazano) k.z.zaregistruj(id, o);
    e = o.vlevo - 6;
  }
  return y + (pod ? 104 : 64);
}

void kresliRadekPrepinace(Snimek& k, float x, float vpravo, float y, std::string_view titulek, std::string_view popis,
                          std::string_view doplnek, bool zapnuto, bool zakazano, int id) {
  kresliNazevAPopis(k, x, y, vpravo - 70, titulek, popis, zakazano);
  kresliText(k, doplnek, slot::Text12, {x, y + 48, vpravo - 70, y + 70}, k.barva(0x5A6B80, 0x7C8CA0));
  // The switch is 40 by 22 and starts 26 units after the text column ends; kresliPrepinac leaves a
  // disabled one unregistered.
  kresliPrepinac(k, {vpravo - 44, y + 18, vpravo - 4, y + 40}, zapnuto, zakazano, id);
}

float kresliRadekHodnoty(Snimek& k, float x, float vpravo, float y, std::string_view popisek,
                         std::string_view hodnota) {
  kresliText(k, popisek, slot::Text14, {x, y, x + 130, y + 28}, k.barva(0x6B7C92, 0x7C8CA0));
  // An empty value becomes a dash, since kresliText would draw nothing and the row would look
  // broken off.
  kresliText(k, hodnota.empty() ? "—" : hodnota, slot::Text14, {x + 130, y, vpravo, y + 28}, textRadku(k));
  k.p.vyplnObd({x, y + 36, vpravo, y + 37}, 0, rgb(k.barva(0x141B26, 0xE3EBF5)));
  return y + 46;
}

void kresliRadekTlacitka(Snimek& k, float x, float vpravo, float y, std::string_view titulek, std::string_view popis,
                         std::string_view tlacitko, int id) {
  // The button is measured first because the text gets what remains, less a gap of 16.
  const float bw = sirkaTextu(k, tlacitko, FormatTucny14) + 28;
  kresliNazevAPopis(k, x, y, vpravo - bw - 16, titulek, popis, false);
  kresliTlacitkoRadku(k, {vpravo - bw, y + 16, vpravo, y + 48}, tlacitko, FormatTucny14, textRadku(k), id);
}

float kresliZkratkuRadek(Snimek& k, float x, float vpravo, float y, int slot) {
  // An unknown slot draws and registers nothing but still takes a row's height, so the rows after
  // it keep their places.
  if (slot < 0 || slot >= static_cast<int>(PopisyZkratek.size())) return y + 38;
  const bool zachytavam = k.s.zachytavanaZkratka == slot;
  const int id = idy::ZachytitZkratku(slot);
  const Obdelnik box{x, y + 3, x + 160, y + 31};
  // Capturing wins over hovering, so the box stays blue while it waits for keys with the pointer
  // on it.
  if (zachytavam) k.p.vyplnObd(obd(box), 8, rgb(0x1E7BE8));
  else if (k.najeto() == id) k.p.vyplnObd(obd(box), 8, rgb(k.barva(0x0C121C, 0xF2F6FB)));
  else k.p.obrysObd(obd(box), 8, 1, rgb(obrys(k)));
  kresliText(k, zachytavam ? std::string("Zmáčkněte…") : k.s.kresleniPopisZkratky(slot), slot::Text12, box,
             zachytavam ? 0xFFFFFF : textRadku(k), platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, box);

  // The hint's right limit shrinks only when the restore button is there: with vpravo 620 and a
  // button 104 wide it moves from 620 to 504.
  float mez = vpravo;
  if (k.s.zkratky[static_cast<std::size_t>(slot)].zmenena) {
    constexpr std::string_view Vratit = "Vrátit výchozí";
    const float w = sirkaTextu(k, Vratit, slot::Text12) + 20;
    kresliTlacitkoRadku(k, {vpravo - w, y + 4, vpravo, y + 30}, Vratit, slot::Text12, k.barva(0x8494A8, 0x4C5B6C),
                        idy::DalsiAkceNastaveni(slot));
    mez = vpravo - w - 12;
  }
  kresliText(k, zachytavam ? "Esc zruší, kombinace se uloží hned" : PopisyZkratek[static_cast<std::size_t>(slot)],
             slot::Text12, {x + 174, y + 4, mez, y + 30}, k.barva(0x8494A8, 0x4C5B6C));
  return y + 38;
}

}  // namespace okno
