/*
 * Paints the open question in a single pass from top to bottom: the dimmed band, the centred box,
 * the title, the message, the check box row and the buttons. The box's corner fixes the position
 * of everything inside it, and `y` moves down by one row when the check box is offered. Each
 * control registers its rectangle right after it is drawn, so the hit table follows what is on
 * screen.
 */
#include "okno/obrazovky/prvky/otazka.hpp"

#include <array>

#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

namespace {

constexpr int Nadpis19 = 4;
using slot::Text12, slot::Polotucne12, slot::Polotucne11;
using tmava::Popredi, tmava::TmavaModra;
constexpr std::uint32_t TextOtazky = 0xC3CEDC, OkrajOtazky = 0x2E3A4C;

// The message laid out in its rectangle; one taller than the rectangle starts at its top and is cut
// at its bottom, so its first lines stay readable and it never runs into the buttons.
void kresliZpravu(Snimek& k, std::string_view text, const Obdelnik& r) {
  if (text.empty()) return;
  const float h = k.p.zmerVysku(text, format(Text12), r.vpravo - r.vlevo);
  if (h <= r.dole - r.nahore) {
    kresliText(k, text, Text12, r, TextOtazky);
    return;
  }
  // The clip is set between save and restore, otherwise it would also cut the check box and the
  // buttons drawn afterwards.
  k.p.uloz();
  k.p.orez(obd(r));
  kresliText(k, text, Text12, {r.vlevo, r.nahore, r.vpravo, r.nahore + h}, TextOtazky);
  k.p.obnov();
}

}  // namespace

void kresliOtazku(Snimek& k, float sirka, float dole, float nahore) {
  OtazkaSouboru& o = k.s.soubory.otazka;
  // The extra 34 is the check box's row, the same amount `y` moves below; change both together.
  const float h = o.nabidnoutNeptat ? 288 : 254;
  const int najeto = k.najeto();

  k.p.uloz();
  k.p.pruhlednost(0.55f);
  k.p.vyplnObd({0, nahore, sirka, dole}, 0, {0, 0, 0});
  k.p.obnov();

  // A band shorter than the box gives a top above `nahore`: from 85 to 285 with h = 288, t = 85 +
  // (200 − 288) / 2 = 41.
  const float l = (sirka - 500) / 2, t = nahore + (dole - nahore - h) / 2, r = l + 500;
  const Obdelnik dialog{l, t, r, t + h};
  (k.s.kreslimVytrzene ? o.dialogVytrzene : o.dialog) = dialog;
  if (!k.s.kreslimVytrzene) k.z.otazkaVidet = true;
  k.p.vyplnObd(obd(dialog), 14, rgb(0x111925));
  k.p.obrysObd(obd(dialog), 14, 1, rgb(OkrajOtazky));
  kresliText(k, o.titulek.pohled(), Nadpis19, {l + 24, t + 24, l + 476, t + 50}, Popredi);
  kresliZpravu(k, o.text.pohled(), {l + 24, t + 58, l + 476, t + 178});

  float y = t + 194;
  if (o.nabidnoutNeptat) {
    const int id = idy::OtazkaSouboru(2);
    const Obdelnik box{l + 24, y + 2, l + 40, y + 18};
    k.p.vyplnObd(obd(box), 4, rgb(o.neptat ? TmavaModra : 0x070C14));
    k.p.obrysObd(obd(box), 4, 1, rgb(o.neptat ? TmavaModra : OkrajOtazky));
    if (o.neptat) kresliText(k, "✓", Polotucne11, box, 0xFFFFFF, platno::Zarovnani::NaStred);
    kresliText(k, "Příště se neptat", Text12, {l + 48, y, l + 476, y + 20}, najeto == id ? Popredi : TextOtazky);
    k.z.zaregistruj(id, {l + 24, y, l + 224, y + 20});
    y += 34;
  }

  // Label order 0, 1, 2 from the right; their ids are the answers 0, 1 and 2.
  constexpr std::array<int, 3> Idy{idy::OtazkaSouboru(0), idy::OtazkaSouboru(3), idy::OtazkaSouboru(1)};
  float e = r - 24;
  for (std::size_t i = 0; i < Idy.size(); ++i) {
    const std::string_view popisek = o.tlacitka[i].pohled();
    // `e` moves only past drawn buttons, so an empty label leaves no gap.
    if (popisek.empty()) continue;
    const float w = k.p.zmer(popisek, format(Polotucne12)) + 32;
    const Obdelnik b{e - w, y, e, y + 36};
    const std::uint32_t vypln = i == 0 ? TmavaModra : najeto == Idy[i] ? 0x202A38 : 0x18202D;
    k.p.vyplnObd(obd(b), 8, rgb(vypln));
    kresliText(k, popisek, Polotucne12, b, i == 0 ? 0xFFFFFF : TextOtazky, platno::Zarovnani::NaStred);
    k.z.zaregistruj(Idy[i], b);
    e = b.vlevo - 10;
  }
}

}  // namespace okno
