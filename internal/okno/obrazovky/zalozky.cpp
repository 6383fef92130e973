/*
 * Paints the tab bar and registers its hit rectangles in the same pass, so what is drawn and what
 * can be clicked come from the same numbers. The state's kreslimVytrzene flag picks the main or
 * the detached window's table, and with it the left edge and the strip record to fill. That record
 * (start, step, count of drawn tabs) is written first, because the drag preview is computed from
 * it. Tabs at rest are painted before the dragged one, and the caption buttons come last.
 */
#include "okno/obrazovky/zalozky.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

namespace {

constexpr float SirkaTlacitkaOkna = 46, MezeraZalozek = 4, NejuzsiZalozka = 120, NejsirsiZalozka = 208;
using tmava::Modra;
constexpr std::uint32_t Neaktivni = 0x8A9099, PozadiVybrane = 0x0C121C, OkrajVybrane = 0x1F2A34;

// The tabs of the window being drawn. The count is clamped to the table's size so loops stay
// inside it; the active index is not, and a value outside 0..pocet-1 means that no tab is
// selected.
struct Tabulka {
  const ZaznamZalozky* radky;
  int pocet, aktivni;
};

Tabulka tabulkaZalozek(const StavKresleni& s) {
  if (s.kreslimVytrzene)
    return {s.vytrzeneZalozky.data(), std::clamp(s.pocetVytrzenych, 0, MaxZalozek), s.aktivniVytrzena};
  return {s.zalozky.data(), std::clamp(s.pocetZalozek, 0, MaxZalozek), s.aktivniZalozka};
}

}  // namespace

void kresliZalozky(Snimek& k, float w, bool maximalizovano) {
  StavKresleni& s = k.s;
  k.p.vyplnObd({0, 0, w, 41}, 0, rgb(k.barva(0x070C14, 0xF2F6FB)));
  k.p.vyplnObd({0, 40, w, 41}, 0, rgb(k.barva(0x141B26, 0xE3EBF5)));

  const Tabulka t = tabulkaZalozek(s);
  const bool vytrzene = s.kreslimVytrzene;
  if (!vytrzene) {
    const bool domaVybrano = t.aktivni < 0 || t.aktivni >= t.pocet;
    kresliZalozku(k, idy::ZalozkaDomov, {8, 4, 184, 36}, "Vorlanex", "", domaVybrano, false, true, false);
  }
  // The home tab ends at 184, so the strip starts after a gap of 4.
  const float x0 = vytrzene ? 8 : 188;
  // The caption buttons take 3 × 46 = 138 units, which leaves 48 free beside them. The limit stays
  // the same in full screen, where two of the buttons are not drawn.
  const float r = w - 186;
  PasZalozek& pas = s.pasyZalozek[vytrzene ? 1 : 0];
  // Reset before counting, so a window without tabs leaves a count of 0 and not the previous
  // frame's.
  pas = {x0, 0, 0};
  if (t.pocet > 0) {
    const float n = static_cast<float>(t.pocet);
    // The tabs share the room equally within 120..208. With w = 1000 and 8 tabs, (814 - 188 - 28)
    // / 8 = 74.75 becomes 120 and the step 124. The fifth tab ends at 188 + 4 × 124 + 120 = 804,
    // within 814, and the sixth would end at 928, so 5 are drawn. The rest are neither painted nor
    // registered.
    const float sirka = std::clamp((r - x0 - (n - 1) * MezeraZalozek) / n, NejuzsiZalozka, NejsirsiZalozka);
    pas.krok = sirka + MezeraZalozek;
    while (pas.pocet < t.pocet && x0 + static_cast<float>(pas.pocet) * pas.krok + sirka <= r) ++pas.pocet;

    // A moving drag of a drawn tab: it follows the mouse and the others leave its drop slot free.
    const TahZalozky& tah = s.tahZalozky;
    const bool tazeno = tah.ceka && tah.pohyb && tah.okno == (vytrzene ? 1 : 0) && tah.od >= 0 && tah.od < pas.pocet;
    // The slot nearest to the dragged tab's left edge (mouse minus grip offset), clamped to the
    // drawn ones. With start 188 and step 212, a left edge at 300 gives floor(0.53 + 0.5) = 1.
    // Without a drag it stays -1, which matches no slot.
    int volno = -1;
    if (tazeno)
      volno = std::clamp(static_cast<int>(std::floor((tah.aktualniX - tah.uchop - x0) / pas.krok + 0.5f)), 0,
                         pas.pocet - 1);
    auto nakresli = [&](int i, float x) {
      const ZaznamZalozky& z = t.radky[i];
      const bool vybrano = i == t.aktivni;
      const std::string titulek =
          z.soubory ? fmt::format("Soubory · {}", z.nazev.pohled()) : std::string(z.nazev.pohled());
      const std::string_view druhy = !z.soubory && sirka >= 150 ? z.cas.pohled() : std::string_view{};
      // The selected tab keeps its cross even when narrower than 132, so it can be closed in a
      // crowded bar.
      kresliZalozku(k, idy::Zalozky(i), {x, 4, x + sirka, 36}, titulek, druhy, vybrano, sirka >= 132 || vybrano, false,
                    z.soubory);
    };
    // Here i walks the table and misto the slots on screen. Dragging tab 1 of 3 to slot 2 puts tab
    // 0 in slot 0 and tab 2 in slot 1, and leaves slot 2 free.
    for (int i = 0, misto = 0; i < pas.pocet; ++i) {
      if (i == tah.od && tazeno) continue;
      if (misto == volno) ++misto;
      nakresli(i, x0 + static_cast<float>(misto++) * pas.krok);
    }
    if (tazeno) {
      const float x = std::clamp(tah.aktualniX - tah.uchop, x0, x0 + static_cast<float>(pas.pocet - 1) * pas.krok);
      // kresliZalozku fills a tab when it is selected or hovered, so another dragged tab gets a
      // card here to keep the tabs beneath from showing through.
      if (tah.od != t.aktivni) {
        const platno::Obd karta{x, 4, x + sirka, 36};
        k.p.vyplnObd(karta, 6, rgb(0x121922));
        k.p.obrysObd(karta, 6, 1, rgb(OkrajVybrane));
      }
      nakresli(tah.od, x);
    }
  }

  kresliTlacitkoOkna(k, idy::Zavrit, {w - 46, 0, w, 40}, maximalizovano);
  if (!s.celaObrazovka) {
    kresliTlacitkoOkna(k, idy::Maximalizovat, {w - 92, 0, w - 46, 40}, maximalizovano);
    kresliTlacitkoOkna(k, idy::Minimalizovat, {w - 138, 0, w - 92, 40}, maximalizovano);
  }
}

void kresliZalozku(Snimek& k, int id, const Obdelnik& r, std::string_view titulek, std::string_view druhyRadek,
                   bool vybrano, bool krizek, bool domov, bool soubory) {
  const int najeto = k.najeto();
  if (vybrano) {
    k.p.vyplnObd(obd(r), 6, rgb(PozadiVybrane));
    k.p.obrysObd(obd(r), 6, 1, rgb(OkrajVybrane));
  } else if (id == najeto) {
    k.p.vyplnObd(obd(r), 6, rgb(0x0F141A));
  }
  const float stred = (r.nahore + r.dole) / 2;
  float zacatek = r.vlevo + 26;
  if (soubory) {
    kresliText(k, "⇅", slot::Polotucne12, {r.vlevo + 6, r.nahore, r.vlevo + 24, r.dole}, vybrano ? Modra : Neaktivni,
               platno::Zarovnani::NaStred);
  } else if (domov) {
    k.p.vyplnKruh(r.vlevo + 18, stred, 6, rgb(Modra));
    k.p.vyplnKruh(r.vlevo + 18, stred, 3, rgb(vybrano ? PozadiVybrane : 0x070C14));
    zacatek = r.vlevo + 32;
  } else {
    k.p.vyplnKruh(r.vlevo + 14, stred, 4, rgb(Modra));
  }
  float konec = r.vpravo - (krizek ? 26 : 10);
  if (!druhyRadek.empty()) {
    kresliText(k, druhyRadek, slot::Text12, {zacatek, r.nahore, konec, r.dole}, vybrano ? 0x8494A8 : Neaktivni,
               platno::Zarovnani::Vpravo);
    // The title gets what the right-aligned second text leaves, less a gap of 8; it is then
    // shortened to that width.
    konec -= k.p.zmer(druhyRadek, format(slot::Text12)) + 8;
  }
  const std::string kratky = zkratText(k.p, titulek, format(slot::Tucne14), konec - zacatek, 96);
  kresliText(k, kratky, slot::Tucne14, {zacatek, r.nahore + 5, konec, r.dole}, vybrano ? 0xF2F6FB : Neaktivni);
  if (krizek && id >= idy::Zalozky.od) {
    // Tab and cross ids run in parallel ranges, so a constant offset turns Zalozky(i) into
    // ZavritZalozku(i). The check on id keeps ids below the tab range out of this arithmetic.
    const int zavrit = id - (idy::Zalozky.od - idy::ZavritZalozku.od);
    // The hit box is 24 wide, 2 more on each side than the box the glyph is centred in.
    const Obdelnik box{r.vpravo - 28, r.nahore + 4, r.vpravo - 4, r.dole - 4};
    const bool nad = zavrit == najeto;
    if (nad) k.p.vyplnObd(obd(box), 4, rgb(OkrajVybrane));
    kresliText(k, "✕", slot::Text12, {r.vpravo - 26, r.nahore, r.vpravo - 6, r.dole},
               nad       ? 0xF2F6FB
               : vybrano ? Neaktivni
                         : 0x5C6470,
               platno::Zarovnani::NaStred);
    k.z.zaregistruj(zavrit, box);
  }
  k.z.zaregistruj(id, r);
}

void kresliTlacitkoOkna(Snimek& k, int id, const Obdelnik& r, bool maximalizovano) {
  const bool zavrit = id == idy::Zavrit;
  const bool nad = id == k.najeto();
  if (nad) k.p.vyplnObd(obd(r), 0, rgb(zavrit ? 0xC42B1C : 0x1F2630));
  // Maximising and restoring share one id; the window's state changes just the icon.
  const char32_t ikona = zavrit                     ? IkonaZavrit
                         : id == idy::Minimalizovat ? IkonaMinimalizovat
                         : maximalizovano           ? IkonaObnovit
                                                    : IkonaMaximalizovat;
  kresliIkonu(k.p, ikona, {r.vlevo, r.nahore + 12, r.vpravo, r.dole}, nad && zavrit ? 0xFFFFFF : 0x8494A8);
  k.z.zaregistruj(id, r);
}

}  // namespace okno
