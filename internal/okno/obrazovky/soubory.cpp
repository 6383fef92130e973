/*
 * Draws the files tab anew for each frame: it reads the state in k.s, paints on k.p and registers
 * clickable rectangles in k.z under the ids that hover checks compare against. kresliSoubory
 * paints back to front: background, both panes, drag feedback, transfer strip, row menu, and last
 * one of two dialogs. The drag feedback finds its target through the row rectangles in the hit
 * table, so the panes have to be drawn before it. Drawing also writes state back: the final
 * rectangles of the menu and the delete dialog, and the rows of the open actions menu.
 */
#include "okno/obrazovky/soubory.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "okno/obrazovky/panel_souboru.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/prvky/otazka.hpp"
#include "zaklad/text.hpp"

namespace okno {

namespace {

using tmava::Popredi, tmava::Radkovy, tmava::Druhotny, tmava::Modra, tmava::Cervena, tmava::TmaveCervena,
    tmava::NajetaCervena, tmava::TmavaModra;
constexpr std::uint32_t KartaDialogu = 0x111925, OkrajKarty = 0x2E3A4C;
// Top and bottom edge of the header. The body background, the dimming and the centring of the
// delete dialog all start from the second value.
constexpr float HlavickaNahore = 41, Hlavicka = 85;
constexpr int MaxTazenych = 1000;

// Buttons and labels are sized from the measured text plus padding, and neighbours are then placed
// from those widths.
float sirkaTextuSouboru(Snimek& k, std::string_view text, int s) { return k.p.zmer(text, format(s)); }

// The registered rectangle of the other pane's row under (x, y) in the table being drawn; its id.
int radekPod(const Snimek& k, int panel, float x, float y) {
  // kresliTah repeats this choice when it reads the row's rectangle back. Both must pick the same
  // table, or the outline would come from the wrong window.
  const TabulkaZasahu& t = k.s.kreslimVytrzene ? k.z.vytrzena() : k.z.hlavni();
  for (int i = 0; i < 1000; ++i) {
    // A pane owns 1000 consecutive indices, so row 3 of pane 1 has index 1003. The loop bound
    // keeps the scan of pane 0 out of pane 1's range.
    const int id = idy::RadekSouboru(1000 * panel + i);
    if (obsahujeBod(t.sloty[id], x, y)) return id;
  }
  // Zero stands for no row under the point.
  return 0;
}

void kresliTah(Snimek& k) {
  const StavKresleni& s = k.s;
  const StavSouboru& so = s.soubory;
  const float cx = so.tahAktualniX, cy = so.tahAktualniY;
  // Panes are numbered 0 and 1, so the subtraction gives the pane the drag did not start in. Only
  // that one can be a target.
  const int druhy = 1 - so.tahPanel;
  std::string_view slozka;
  if (s.panely[druhy].seznam.obsahuje(cx, cy)) {
    const int id = radekPod(k, druhy, cx, cy);
    // An empty name means there is no target folder under the pointer. The outline then goes round
    // the whole pane, and the label gets no arrow.
    slozka = s.kresleniSouboryCilTahu(id).value_or("");
    const TabulkaZasahu& t = s.kreslimVytrzene ? k.z.vytrzena() : k.z.hlavni();
    if (!slozka.empty()) k.p.obrysObd(obd(t.sloty[id]), 6, 2, rgb(Modra));
    else k.p.obrysObd(obd(s.panely[druhy].seznam), 12, 2, rgb(Modra));
  }
  // What is dragged: the grabbed row, or the selection it belongs to.
  const VypisPanelu& v = s.panely[so.tahPanel].vypis;
  // A negative row wraps to a huge unsigned value here. The condition below rejects it, along with
  // a row past the end of the listing, before the row is used as an index.
  const auto radek = static_cast<std::size_t>(so.tahRadek);
  std::string popisek;
  const platno::Pismo& f = format(slot::Polotucne12);
  if (so.tahRadek < 0 || radek >= v.pocet()) {
    popisek = zaklad::pocet(0, "soubor", "soubory", "souborů");
  } else if (!v.radek(radek).vybrano) {
    // A grabbed row outside the selection is dragged alone, so the label is its own name,
    // shortened to 260 units.
    popisek = zkratText(k.p, v.jmeno(radek), f, 260, 256);
  } else {
    int vybranych = 0;
    // Counting stops at MaxTazenych, so 1500 selected rows are labelled as 1000.
    for (std::size_t i = 0; i < v.pocet() && vybranych < MaxTazenych; ++i) vybranych += v.radek(i).vybrano ? 1 : 0;
    popisek = vybranych == 1 ? zkratText(k.p, s.kresleniSouboryTazena(0).value_or(""), f, 260, 256)
                             : zaklad::pocet(vybranych, "soubor", "soubory", "souborů");
  }
  if (!slozka.empty()) popisek = fmt::format("{} → {}", popisek, slozka);
  // The label hangs 14 right of and 10 below the pointer: at 600, 240 it starts at 614, 250 and
  // ends at y 278. The extra 24 of width leaves 12 on both sides of the centred text.
  const Obdelnik r{cx + 14, cy + 10, cx + 14 + sirkaTextuSouboru(k, popisek, slot::Polotucne12) + 24, cy + 38};
  k.p.vyplnObd(obd(r), 7, rgb(0x111925));
  k.p.obrysObd(obd(r), 7, 1, rgb(Modra));
  kresliText(k, popisek, slot::Polotucne12, r, Popredi, platno::Zarovnani::NaStred);
}

// The strip is 76 high. Its upper line holds state, file name and detail, its lower line the
// progress track and the buttons. Both lines are laid out from the right edge inwards, so the name
// and the track take whatever width remains.
void kresliPrenos(Snimek& k, float w, float sh) {
  const StavSouboru& so = k.s.soubory;
  const platno::Obd panel{16, sh, w - 16, sh + 76};
  k.p.vyplnObd(panel, 12, rgb(0x090F18));
  k.p.obrysObd(panel, 12, 1, rgb(0x1A2230));
  // Negative progress marks an idle strip: state 0 with −1 keeps the plain heading, while states 0
  // and 1 with progress from 0 up count as running.
  const bool bezi = (so.prenosStav == 0 || so.prenosStav == 1) && so.prenosPromile >= 0;
  std::string_view stav = "PŘENOSY";
  std::uint32_t barva = Druhotny;
  switch (so.prenosStav) {
    case 5: stav = "HOTOVO", barva = 0x3EDCB4; break;
    case 4: stav = "NEPOVEDLO SE", barva = Cervena; break;
    case 3: stav = "ZRUŠENO", barva = Radkovy; break;
    case 2: stav = "ZASTAVENO", barva = Radkovy; break;
    default:
      if (bezi) stav = "PŘENÁŠÍ SE";
      break;
  }
  kresliText(k, stav, slot::Popisek9, {34, sh + 14, 174, sh + 32}, barva);
  const float x = 34 + sirkaTextuSouboru(k, stav, slot::Popisek9) + 12;
  const std::string_view detail = so.prenosDetail.prazdny() ? std::string_view("—") : so.prenosDetail.pohled();
  // The detail is measured before the name is drawn, because the name is shortened to the gap
  // between the state label and the detail.
  const float dw = sirkaTextuSouboru(k, detail, slot::Mono12) + 24;
  const std::string_view soubor =
      so.prenosSoubor.prazdny() ? std::string_view("Žádný přenos neběží") : so.prenosSoubor.pohled();
  kresliText(k, zkratText(k.p, soubor, format(slot::Polotucne13), w - 34 - dw - x, 256), slot::Polotucne13,
             {x, sh + 14, w - 34 - dw, sh + 32}, Popredi);
  kresliText(k, detail, slot::Mono12, {34, sh + 14, w - 34, sh + 32}, so.prenosStav == 4 ? Cervena : Radkovy,
             platno::Zarovnani::Vpravo);

  // A stopped transfer gets buttons only if it can be resumed. Otherwise the track runs the full
  // width.
  const bool pokracovat = so.prenosStav == 2 && so.prenosNavazatelny;
  // Right end of the track, moved left below once the buttons have taken their place.
  float R = w - 34;
  if (bezi || pokracovat) {
    const float zw = sirkaTextuSouboru(k, "Zrušit", slot::Polotucne12) + 22;
    kresliPlneTlacitko(k, idy::ZrusitPrenos, {w - 34 - zw, sh + 40, w - 34, sh + 62}, "Zrušit", TmaveCervena,
                       NajetaCervena, Cervena, 7, 3);
    // While running, the wording tells the user whether the transfer can be resumed later. Both
    // wordings use the id PozastavitPrenos, and only resuming has its own.
    const std::string_view druhe = pokracovat ? "Pokračovat" : so.prenosNavazatelny ? "Pozastavit" : "Zastavit";
    const float dw2 = sirkaTextuSouboru(k, druhe, slot::Polotucne12) + 22;
    const float vpravo = w - 34 - zw - 8;
    const Obdelnik o{vpravo - dw2, sh + 40, vpravo, sh + 62};
    if (pokracovat) kresliPlneTlacitko(k, idy::PokracovatPrenos, o, druhe, 0x1A2230, TmavaModra, Popredi, 7, 3);
    else kresliPlneTlacitko(k, idy::PozastavitPrenos, o, druhe, 0x141B26, 0x1A2230, Popredi, 7, 3);
    R = o.vlevo - 16;
  }
  k.p.vyplnObd({34, sh + 48, R, sh + 54}, 3, rgb(0x141B26));
  // Progress is in thousandths of the track. With w 1000 and no buttons R is 966, so 400 fills 34
  // + 400 * 932 / 1000 = 406.8. A stopped transfer keeps its fill, while a finished, failed or
  // cancelled one shows an empty track.
  if (so.prenosPromile > 0 && (bezi || so.prenosStav == 2))
    k.p.vyplnObd({34, sh + 48, 34 + static_cast<float>(so.prenosPromile) * (R - 34) / 1000, sh + 54}, 3,
                 rgb(TmavaModra));
}

void kresliNabidkuRadku(Snimek& k, float w, float h) {
  StavSouboru& so = k.s.soubory;
  float x = so.nabidkaX, y = so.nabidkaY;
  // The menu is 220 by 80 and stays 8 inside the window. In a window 1000 by 700, a request at
  // 990, 695 moves to 772, 612.
  if (x + 220 > w - 8) x = w - 228;
  if (y + 80 > h - 8) y = h - 88;
  const platno::Obd m{x, y, x + 220, y + 80};
  // Stores the rectangle after the shift, so the state holds where the menu really is and not the
  // corner that was asked for.
  so.nabidkaObd = {x, y, x + 220, y + 80};
  k.p.vyplnObd(m, 12, rgb(KartaDialogu));
  k.p.obrysObd(m, 12, 1, rgb(OkrajKarty));
  struct Radek {
    int id;
    std::string_view text, zkratka;
    std::uint32_t barva;
  };
  const Radek radky[] = {{idy::PrejmenovatZNabidky, "Přejmenovat", "F2", Radkovy},
                         {idy::SmazatZNabidky, "Smazat", "Del", Cervena}};
  // Two rows of 34 with 6 above and below make up the height of 80. Another row means changing
  // that height in the clamp, the painted box and the stored rectangle together.
  float ry = y + 6;
  for (const Radek& r : radky) {
    const Obdelnik o{x + 6, ry, x + 214, ry + 34};
    if (r.id == k.najeto()) k.p.vyplnObd(obd(o), 8, rgb(0x18202D));
    kresliText(k, r.text, slot::Text13, {o.vlevo + 12, o.nahore, o.vpravo - 50, o.dole}, r.barva);
    kresliText(k, r.zkratka, slot::Mono11, {o.vlevo, o.nahore, o.vpravo - 12, o.dole}, Druhotny,
               platno::Zarovnani::Vpravo);
    k.z.zaregistruj(r.id, o);
    ry += 34;
  }
}

// Modal confirmation for the selected files. The layout runs downwards from ry, and the height
// computed up front must match the sum of those steps, or the buttons lose their margin at the
// bottom.
void kresliMazani(Snimek& k, float w, float h) {
  StavKresleni& s = k.s;
  const std::vector<std::string_view> vybrane = s.kresleniSouboryVybrane();
  const int n = static_cast<int>(vybrane.size());
  // At most four names are listed, and the rest are summed up in one extra line.
  const int vypsano = std::min(n, 4);
  // Saving and restoring the canvas state confines the 55% opacity to the shade. Without the
  // restore the dialog itself would be see-through.
  k.p.uloz();
  k.p.pruhlednost(0.55f);
  k.p.vyplnObd({0, Hlavicka, w, h}, 0, rgb(0x000000));
  k.p.obnov();
  // The fixed 212 is 90 above the names, 18 and 44 around the checkbox line, 36 of buttons and 24
  // below them. Seven files give 212 + 88 + 22 = 322, three give 212 + 66 = 278.
  const float H = 212 + 22 * static_cast<float>(vypsano) + (n > 4 ? 22 : 0);
  // Centred in the area under the header: for a window 1000 by 700 and H 322, x is 270 and y is 85
  // + 293 / 2 = 231.5.
  const float x = (w - 460) / 2, y = Hlavicka + (h - Hlavicka - H) / 2;
  (s.kreslimVytrzene ? s.soubory.otazka.dialogVytrzene : s.soubory.otazka.dialog) = {x, y, x + 460, y + H};
  k.p.vyplnObd({x, y, x + 460, y + H}, 14, rgb(KartaDialogu));
  k.p.obrysObd({x, y, x + 460, y + H}, 14, 1, rgb(OkrajKarty));
  const std::string titulek = n == 1 ? std::string("Smazat soubor?")
                                     : fmt::format("Smazat {}?", zaklad::pocet(n, "soubor", "soubory", "souborů"));
  kresliText(k, titulek, slot::Tucne19, {x + 24, y + 24, x + 436, y + 50}, Popredi);
  // Pane 0 is named as this computer, pane 1 by the name of the connected machine.
  const std::string_view panel = s.soubory.aktivni == 0 ? std::string_view("Tento počítač") : s.soubory.relace.pohled();
  kresliText(k, fmt::format("Z panelu {}. Tohle nejde vrátit.", panel), slot::Text12, {x + 24, y + 58, x + 436, y + 78},
             0xA8B6C8);
  float ry = y + 90;
  for (int i = 0; i < vypsano; ++i, ry += 22) {
    kresliText(k, "◆", slot::Text12, {x + 24, ry, x + 40, ry + 22}, Druhotny);
    kresliText(k, zkratText(k.p, vybrane[i], format(slot::Text13), 392, 256), slot::Text13,
               {x + 44, ry, x + 436, ry + 22}, Radkovy);
  }
  if (n > 4) {
    kresliText(k, fmt::format("… a {} {}", n - 4, zaklad::tvar(n - 4, "další", "další", "dalších")), slot::Text12,
               {x + 24, ry, x + 436, ry + 22}, Druhotny);
    ry += 22;
  }
  const float c = ry + 18;
  const bool neptat = s.soubory.otazka.neptat;
  const platno::Obd box{x + 24, c + 2, x + 40, c + 18};
  k.p.vyplnObd(box, 4, rgb(neptat ? TmavaModra : 0x070C14));
  k.p.obrysObd(box, 4, 1, rgb(neptat ? TmavaModra : OkrajKarty));
  if (neptat) kresliText(k, "✓", slot::Polotucne11, {box.l, box.t, box.r, box.b}, 0xFFFFFF, platno::Zarovnani::NaStred);
  kresliText(k, "Příště se neptat", slot::Text12, {x + 48, c, x + 436, c + 20},
             k.najeto() == idy::OtazkaSouboru(2) ? Popredi : Radkovy);
  // The clickable area is 200 wide, so a click on the label works as well as one on the 16 unit
  // box.
  k.z.zaregistruj(idy::OtazkaSouboru(2), {x + 24, c, x + 224, c + 20});
  const float b = c + 44;
  const float sw = sirkaTextuSouboru(k, "Smazat", slot::Polotucne12) + 32,
              zw = sirkaTextuSouboru(k, "Zrušit", slot::Polotucne12) + 32;
  // Index 0 confirms, 1 cancels and 2 is the checkbox. The delete button is set against the right
  // margin and the cancel button 10 to its left.
  kresliPlneTlacitko(k, idy::OtazkaSouboru(0), {x + 436 - sw, b, x + 436, b + 36}, "Smazat", TmaveCervena,
                     NajetaCervena, Cervena, 8);
  kresliPlneTlacitko(k, idy::OtazkaSouboru(1), {x + 426 - sw - zw, b, x + 426 - sw, b + 36}, "Zrušit", 0x18202D,
                     0x202A38, Radkovy, 8);
}

}  // namespace

void kresliHlavickuSouboru(Snimek& k, float w) {
  StavKresleni& s = k.s;
  k.p.vyplnObd({0, HlavickaNahore, w, Hlavicka}, 0, rgb(k.barva(0x090F18, 0xFFFFFF)));
  k.p.vyplnObd({0, Hlavicka - 1, w, Hlavicka}, 0, rgb(0x1A2230));
  const float bw = sirkaTextuSouboru(k, "Zavřít záložku", slot::Polotucne12) + 24;
  kresliPlneTlacitko(k, idy::ZavritSoubory, {w - 14 - bw, 48, w - 14, 78}, "Zavřít záložku", TmaveCervena,
                     NajetaCervena, Cervena);
  kresliText(k, "Soubory", slot::Polotucne13, {14, HlavickaNahore, 134, Hlavicka}, k.barva(Popredi, 0x0C1420));
  const float x0 = 14 + sirkaTextuSouboru(k, "Soubory", slot::Polotucne13) + 10;
  const std::string_view stroj = s.soubory.relace.pohled();
  // The speed is appended only when there is one. The result is cut to 320 units, which bounds how
  // far the chips can be pushed right.
  const std::string podtitulek = zkratText(
      k.p,
      s.soubory.rychlost.prazdny() ? std::string(stroj) : fmt::format("{} · {}", stroj, s.soubory.rychlost.pohled()),
      format(slot::Mono11), 320, 128);
  float x1 = x0 + 16;
  if (!podtitulek.empty()) {
    kresliText(k, podtitulek, slot::Mono11, {x0, HlavickaNahore, x0 + 320, Hlavicka}, 0x98A8BC);
    x1 += sirkaTextuSouboru(k, podtitulek, slot::Mono11);
  }
  // Right limit for the chips, 12 short of the close button.
  const float L = w - 14 - bw - 12;
  // A chip that does not fit is left out whole, not squeezed. The two tests are independent, so a
  // narrow header can drop this chip and still show the smaller actions chip.
  if (x1 + 170 <= L)
    x1 = kresliCip(k, x1, 63, s.soubory.skryte ? "Zobrazit skryté: ano" : "Zobrazit skryté: ne", s.soubory.skryte,
                   idy::SkryteSoubory) +
         8;
  if (x1 + 90 <= L) {
    kresliCip(k, x1, 63, "Akce", false, idy::CipAkci);
    if (s.kotvaNabidky == idy::CipAkci) {
      // The rows are rebuilt on every frame while this menu is open, so the count has to restart
      // at zero or they would pile up.
      s.pocetPolozekNabidky = 0;
      // Both rows are disabled and carry the reason shown for it.
      s.kresleniPridejPolozkuNabidky("Vytrhnout do okna", "", 0, false, true, "Soubory zatím jen v záložce.");
      s.kresleniPridejPolozkuNabidky("Nahlásit problém", "", 0, false, true, "Připravujeme.");
    }
  }
}

void kresliSoubory(Snimek& k, float w, float h) {
  StavKresleni& s = k.s;
  k.p.vyplnObd({0, Hlavicka, w, h}, 0, rgb(0x070C14));
  // The 48 is two side margins and the gap, 16 each. The 209 is 101 above the panes, a gap of 16,
  // the strip of 76 and 16 below it. At h 700 the panes are 491 high and the strip starts at 608.
  // Under h 429 the panes stay at 220.
  const float pw = (w - 48) / 2, lh = std::max(220.0f, h - 209);
  kresliPanelSouboru(k, 0, {16, 101, 16 + pw, 101 + lh});
  kresliPanelSouboru(k, 1, {32 + pw, 101, 32 + 2 * pw, 101 + lh});
  // Must follow the panes, because the target row is looked up in the rectangles of the table
  // being drawn.
  if (s.kresleniSouboryJeTah()) kresliTah(k);
  kresliPrenos(k, w, 101 + lh + 16);
  if (s.soubory.nabidka) kresliNabidkuRadku(k, w, h);
  if (!s.soubory.otazka.otevrena) return;
  // Both kinds of question share one open flag, and this one decides which dialog is drawn, so
  // they cannot appear together.
  if (s.soubory.otazka.odAplikace) kresliOtazku(k, w, h, Hlavicka);
  else kresliMazani(k, w, h);
}

}  // namespace okno
