// Screens 8 and 10: the rights any technician has under permanent access (a scrolling list) and the
// extra rights a connected technician asks for.
#include <algorithm>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zakaznik_b.hpp"

namespace okno::zakaznik {

using platno::Zarovnani;

// Works in two passes: it measures all rows to get the content height D, limits the scroll offset
// against the visible height V, and then draws the rows shifted by that offset.
void kresliPristup(Snimek& k) {
  StavKresleni& s = k.s;
  kresliZpet(k, idy::ZpetZPrav);
  kresliText(k, "Co technik smí", Nadpis24, {26, 48, 434, 80}, Inkoust);
  kresliText(k, "Platí pro každého technika, který se k tomuhle počítači připojí.", Text11, {26, 84, 434, 104},
             Druhotna);

  // A message takes 24 units from the list and moves the button up.
  const float S = s.hlaskaPristupu.prazdny() ? 410 : 386;
  // Without a message the list spans 112..392 (V = 280), with one 112..368 (V = 256).
  const Obdelnik seznam{26, 112, 434, S - 18};
  const float V = seznam.dole - seznam.nahore;
  const int prav = std::clamp(s.pocetPrav, 0, MaxPrav);
  std::array<float, MaxPrav> vysky{};
  // The first row starts 38 below the list's top, and the other 8 stay free at the end. The 66 is
  // the switch-off item: 22 of gap and 44 of height. Three rows 53 high give 46 + 66 + 3 * 54 =
  // 274.
  float D = 46 + (s.pristupProZapnuti ? 0 : 66);
  for (int i = 0; i < prav; ++i) D += (vysky[i] = vyskaRadkuPrava(k, i)) + 1;
  // The offset the wheel left may be beyond a shorter list's end: clamped before anything is drawn.
  const float M = std::max(0.0f, D - V);
  // The limit and the corrected offset are written back to the state, so the next scroll starts
  // from a valid position.
  s.mezPosunuPristupu = M;
  s.posunPristupu = std::clamp(s.posunPristupu, 0.0f, M);
  const float posun = s.posunPristupu;

  k.p.uloz();
  k.p.orez(obd(seznam));
  // The canvas and the hit areas are clipped separately, and both are needed: without this one, a
  // row scrolled out of sight could still be clicked over the heading or the save button.
  k.z.nastavKlip(seznam);
  kresliText(k, "CO JEŠTĚ SMÍ", Polotucne11, {26, 126 - posun, 434, 140 - posun}, Popisek);
  float y = 150 - posun;
  for (int i = 0; i < prav; ++i) {
    const RadekPrava& r = s.prava[i];
    const float h = vysky[i];
    const std::string_view popis = r.popis.pohled();
    k.p.vyplnObd({26, y, 434, y + 1}, 0, rgb(Cara));
    kresliText(k, r.nazev.pohled(), Polotucne14, {26, y + 11, 380, y + 29}, r.platne ? Inkoust : Tlumena);
    kresliText(k, popis, Text11, {26, y + 31, 380, y + 71}, Tlumena);
    const Obdelnik prepinac{392, y + 13, 434, y + 37};
    if (r.platne) {
      kresliPrepinacZakaznika(k, prepinac, r.zapnuto, true);
      const int id = idy::PravaZakaznika(i);
      kruhFokusu(k, id, {23, y + 1, 437, y + h - 1}, 10);
      k.z.zaregistruj(id, {26, y, 434, y + h});
    } else {
      // Not grantable yet: said under the description, the toggle greyed, nothing to click or focus.
      const float d = vyskaTextu(k, popis, Text11, 354) + 2;
      kresliText(k, "Zatím to program neumí.", Text11, {26, y + 31 + d, 380, y + 71 + d}, Pozor);
      kresliPrepinacZakaznika(k, prepinac, r.zapnuto, false);
    }
    // The same step as in the sum for D; the two must change together, or the end of the list
    // cannot be reached exactly.
    y += h + 1;
  }
  if (!s.pristupProZapnuti) {
    const float f = y + 22;
    const Obdelnik polozka{26, f, 434, f + 44};
    if (k.najeto() == idy::ZrusitTrvaly) k.p.vyplnObd(obd(polozka), 10, rgb(Bila));
    kresliText(k, "Vypnout bezobslužný přístup", Polotucne12, {38, f + 8, 422, f + 26}, Pozor);
    kresliText(k, "Technik se pak připojí jen s vaším potvrzením.", Text11, {38, f + 24, 422, f + 42}, Tlumena);
    kruhFokusu(k, idy::ZrusitTrvaly, polozka, 10);
    k.z.zaregistruj(idy::ZrusitTrvaly, polozka);
  }
  // Both clips end before the scroll bar and the button, which lie outside the list and would
  // otherwise be cut away.
  k.z.zrusKlip();
  k.p.obnov();

  kresliPosuvnikZakaznika(k, 112, S - 18, posun, M, D);
  const bool zapnuti = s.pristupProZapnuti;
  const std::string_view tlacitko =
      s.pristupZaneprazdnen ? (zapnuti ? "Zapínám…" : "Ukládám…") : (zapnuti ? "Povolit přístup" : "Uložit");
  kresliVelkeTlacitko(k, idy::UlozitPrava, tlacitko, {26, S + 14, 434, S + 62});
  kresliText(k, s.hlaskaPristupu.pohled(), Text11, {26, S + 66, 434, S + 88}, Druhotna, Zarovnani::NaStred);
}

// The cards only inform: none has an id, and the answer covers the whole request through the
// button or the link.
void kresliPristupNavic(Snimek& k) {
  StavKresleni& s = k.s;
  kresliText(k, "Technik žádá o víc", Nadpis24, {26, 30, 434, 62}, Inkoust);
  constexpr std::string_view Navic = " chce nad rámec toho, co máte nastavené:";
  Text<256> veta;
  veta.nastav(fmt::format("{}{}", s.navicTitulek.prazdny() ? "Technik" : s.navicTitulek.pohled(), Navic));
  kresliText(k, veta.pohled(), Text14, {26, 68, 434, 92}, Druhotna);

  // The cards scroll in the area above the link, so no right can be granted unseen under it.
  const Obdelnik seznam{26, 104, 434, 372};
  const float V = seznam.dole - seznam.nahore;
  const int prav = std::clamp(s.pocetPravNavic, 0, MaxPravNavic);
  std::array<float, MaxPravNavic> vysky{};
  float D = 0;
  // A card is 52 plus its description, so one 11-unit line makes it 63 high, and the next card
  // starts 10 below it.
  for (int i = 0; i < prav; ++i) D += (vysky[i] = 52 + vyskaTextu(k, s.pravaNavic[i].popis.pohled(), Text11, 376)) + 10;
  // Drops the gap after the last card, so at full scroll that card ends exactly at 372. With no
  // cards the sum would be -10, hence the lower bound of 0.
  D = std::max(0.0f, D - 10);
  const float M = std::max(0.0f, D - V);
  s.mezPosunuNavic = M;
  s.posunNavic = std::clamp(s.posunNavic, 0.0f, M);

  k.z.pasSeznamu = seznam;  // nothing to click in it, but PageUp/PageDown page through it
  k.p.uloz();
  // Clipping the canvas is enough here, because nothing inside the list registers a hit area.
  k.p.orez(obd(seznam));
  float y = seznam.nahore - s.posunNavic;
  for (int i = 0; i < prav; ++i) {
    const RadekPravaNavic& r = s.pravaNavic[i];
    const float b = y + vysky[i];
    k.p.vyplnObd({26, y, 434, b}, 12, rgb(Bila));
    k.p.obrysObd({26, y, 434, b}, 12, 1, rgb(OkrajPrvku));
    kresliText(k, r.nazev.pohled(), Polotucne14, {42, y + 14, 418, y + 34}, Inkoust);
    kresliText(k, r.popis.pohled(), Text11, {42, y + 36, 418, b - 8}, Tlumena);
    // Shares the name's line, aligned to the opposite edge, so it adds nothing to the card's
    // height.
    if (!r.platne) kresliText(k, "program zatím neumí", Text11, {42, y + 14, 418, y + 34}, Pozor, Zarovnani::Vpravo);
    y = b + 10;
  }
  k.p.obnov();
  kresliPosuvnikZakaznika(k, seznam.nahore, seznam.dole, s.posunNavic, M, D);
  // The large button keeps the current rights; granting the extra ones is the small link above it.
  // Both lie below the list's end at 372, so scrolled cards never reach them.
  kresliVelkeTlacitko(k, idy::NavicNe, "Nechat, jak mám", {26, 410, 434, 458});
  kresliOdkaz(k, idy::NavicAno, "Povolit i to navíc", 380, 400, Odkaz);
}

}  // namespace okno::zakaznik
