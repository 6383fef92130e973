// The pager of the console lists and the console's toggle switch.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

namespace {

using tmava::Popredi, tmava::Druhotny, tmava::Tlumeny, tmava::Slaby, tmava::Modra, tmava::Cara, tmava::Panel,
    tmava::Pozadi;

// Both the pager's layout and the drawn button take their width from here; if they differed, the
// buttons would not end where planned. At 6 units per digit "1" needs 28 and gets the minimum 30,
// "10" gets 34.
float sirkaTlacitka(Snimek& k, std::string_view popisek) {
  return std::max(30.0f, sirkaTextu(k, popisek, slot::Polotucne12) + 22);
}

// The page-size chip and, while its menu is open, the menu's anchor and rows.
void kresliCipVelikosti(Snimek& k, float x, float c, int naStranku, const IdStrankovani& ids) {
  const std::string popisek = fmt::format("{}", naStranku);
  const float w = sirkaTextu(k, popisek, slot::Polotucne12) + 34;
  const float vlevo = x + sirkaTextu(k, "Na stránce", slot::Text12) + 10;
  const Obdelnik cip{vlevo, c - 15, vlevo + w, c + 15};
  const bool otevreny = k.s.kotvaNabidky == ids.cip;
  k.p.vyplnObd(obd(cip), 7, rgb(otevreny || k.najeto() == ids.cip ? Panel : Pozadi));
  k.p.obrysObd(obd(cip), 7, 1, rgb(Cara));
  kresliText(k, popisek, slot::Polotucne12, {vlevo + 12, cip.nahore, cip.vpravo - 18, cip.dole}, Popredi);
  kresliText(k, "▾", slot::Text11, {cip.vpravo - 20, cip.nahore, cip.vpravo - 6, cip.dole}, Tlumeny);
  k.z.zaregistruj(ids.cip, cip);
  // The anchor and the menu rows are shared by all menus of the window, so a closed chip must not
  // touch them.
  if (!otevreny) return;
  k.s.obdelnikKotvy = cip;
  k.s.nabidkaNahoru = true;  // the pager sits at the list's foot: below it the window may end
  // The rows are added anew in each paint, so the count starts from zero or they would pile up.
  k.s.pocetPolozekNabidky = 0;
  constexpr int Velikosti[] = {10, 20, 50, 100};
  // Row i gets id prvniVolba + i; a page size outside the four leaves none marked.
  for (int i = 0; i < 4; ++i)
    k.s.kresleniPridejPolozkuNabidky(fmt::format("{}", Velikosti[i]), "", ids.prvniVolba + i, Velikosti[i] == naStranku,
                                     false, "");
}

}  // namespace

void kresliStrankovani(Snimek& k, float x, float y, float sirka, int polozek, int naStranku, int stran, int strana,
                       std::string_view jmeno, const IdStrankovani& ids) {
  const float c = y + 20;
  kresliText(k, "Na stránce", slot::Text12, {x, c - 12, x + 80, c + 12}, Tlumeny);
  kresliCipVelikosti(k, x, c, naStranku, ids);
  const std::string pocet = fmt::format("{} {}", polozek, jmeno);
  const float vpravo = x + sirka;
  // With one page or none there is only the count, and the stored first page number stays as it
  // was.
  if (stran <= 1) {
    kresliText(k, pocet, slot::Text12, {vpravo - 240, c - 12, vpravo, c + 12}, Tlumeny, platno::Zarovnani::Vpravo);
    return;
  }
  // Five numbers round the current page, fewer near either end.
  const int m = std::max(strana, 2);
  // Pages count from 0 and are shown plus one. Of 10 pages, page 0 gives 0..4, page 5 gives 3..7
  // and page 9 gives 5..9; only a list of under five pages shows fewer numbers.
  const int posledni = std::min(m + 2, stran - 1);
  const int prvni = std::max(m + 2 < stran ? m - 2 : stran - 5, 0);
  // 68 stands for the two arrows at their minimum width of 30, each with a gap of 4. The numbers
  // are measured with the labels drawn below, so the whole strip can be aligned to the right.
  float j = 68;
  for (int i = prvni; i <= posledni; ++i) j += sirkaTlacitka(k, fmt::format("{}", i + 1)) + 4;
  const float zacatek = vpravo - j;
  kresliText(k, pocet, slot::Text12, {zacatek - 140, c - 12, zacatek - 12, c + 12}, Tlumeny, platno::Zarovnani::Vpravo);
  float bx = kresliTlacitkoStranky(k, zacatek, c, "‹", false, strana <= 0, ids.predchozi) + 4;
  // Ids go by place in the strip, not by page, so five are enough for any number of pages.
  for (int i = prvni; i <= posledni; ++i)
    bx = kresliTlacitkoStranky(k, bx, c, fmt::format("{}", i + 1), i == strana, false, ids.prvniStrana + i - prvni) + 4;
  kresliTlacitkoStranky(k, bx, c, "›", false, strana >= stran - 1, ids.dalsi);
  // `ids` names the state's field for this list; the page a number button stands for is its place
  // plus this value.
  k.s.*ids.prvniZobrazena = prvni;
}

// The result is the right edge, from which the caller places the next button. The current page and
// a disabled arrow are drawn but not registered, so they take no clicks.
float kresliTlacitkoStranky(Snimek& k, float x, float stredY, std::string_view popisek, bool aktualni, bool zakazano,
                            int id) {
  const float w = sirkaTlacitka(k, popisek);
  const Obdelnik o{x, stredY - 14, x + w, stredY + 14};
  std::uint32_t barva = 0xFFFFFF;
  if (aktualni) {
    k.p.vyplnObd(obd(o), 7, rgb(Modra));
  } else {
    if (!zakazano && k.najeto() == id) k.p.vyplnObd(obd(o), 7, rgb(Panel));
    k.p.obrysObd(obd(o), 7, 1, rgb(Cara));
    barva = zakazano ? Slaby : Druhotny;
  }
  kresliText(k, popisek, slot::Polotucne12, o, barva, platno::Zarovnani::NaStred);
  if (!aktualni && !zakazano) k.z.zaregistruj(id, o);
  return o.vpravo;
}

// Radius r is half the height, which makes the ends round, and the knob sits r from one end with a
// margin of 3. In a box 576..616 by 118..140 its centre is at x 605 when on and 587 when off. A
// disabled switch keeps the knob's side but loses the blue.
void kresliPrepinac(Snimek& k, const Obdelnik& o, bool zapnuto, bool zakazano, int id) {
  const float r = (o.dole - o.nahore) / 2, cy = (o.nahore + o.dole) / 2;
  k.p.vyplnObd(obd(o), r, rgb(zapnuto && !zakazano ? Modra : Cara));
  const std::uint32_t knoflik = zakazano ? Slaby : zapnuto ? Pozadi : Tlumeny;
  k.p.vyplnKruh(zapnuto ? o.vpravo - r : o.vlevo + r, cy, r - 3, rgb(knoflik));
  if (!zakazano) k.z.zaregistruj(id, o);
}

}  // namespace okno
