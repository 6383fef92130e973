/*
 * Paints a file pane in immediate mode: each draw computes the layout anew and, in the same pass,
 * registers the rectangles that can be hit under ids built from the pane number.
 * kresliPanelSouboru runs the sequence and hands the header, breadcrumb and scroll bar to helpers,
 * which share the Snimek and the pane's PanelSouboru record. Hover colours come from comparing
 * k.najeto() with the id about to be registered. Order matters: the breadcrumb prefixes are
 * cleared before kresliCestu fills them, and the scroll offset is clamped before the rows and the
 * scroll bar use it.
 */
#include "okno/obrazovky/panel_souboru.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

using tmava::Popredi, tmava::Druhotny, tmava::Radkovy, tmava::Cara, tmava::Modra;
constexpr std::uint32_t TlumenyPanelu = 0xA8B6C8, Sedy = 0x98A8BC, Volba = 0x111925, OkrajVolby = 0x212B3A,
                        Najeti = 0x18202D, Pole = 0x070C14;
// MaxTlacitekCesty must stay within the 16 ids that each pane gets for breadcrumb buttons; with 15
// the index runs from 0 to 14. ZnakuSlozky bounds how much of a folder name is measured and
// shortened.
constexpr int MaxSegmentu = 512, MaxTlacitekCesty = 15, ZnakuSlozky = 260;

// A chip of the sort and place rows: the chosen one framed, the others lit while hovered.
void kresliVolbu(Snimek& k, int id, const Obdelnik& r, std::string_view text, bool vybrano) {
  // Being chosen wins over being hovered, so the chosen chip looks the same under the pointer.
  if (vybrano) {
    k.p.vyplnObd(obd(r), 7, rgb(Volba));
    k.p.obrysObd(obd(r), 7, 1, rgb(OkrajVolby));
  } else if (id == k.najeto()) {
    k.p.vyplnObd(obd(r), 7, rgb(Najeti));
  }
  kresliText(k, text, slot::Polotucne11, r, vybrano ? Popredi : TlumenyPanelu, platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, r);
}

// A folder of the path and how much of the path leads up to it (0: not a button).
struct Segment {
  // The text is a view into the path, so the path must outlive the segments. The prefix counts
  // bytes, not characters, and leaves out the slash after the folder.
  std::string_view text;
  int predpona = 0;
};

// The path split at every run of "/"; a leading run is the root "/" (a button to the root). The
// last segment is the current folder.
std::vector<Segment> segmenty(std::string_view cesta) {
  std::vector<Segment> v;
  std::size_t i = 0;
  // For "/srv//data/" the result is "/" with prefix 1, "srv" with 4 and "data" with 10: repeated
  // and trailing slashes make no empty segments.
  if (!cesta.empty() && cesta[0] == '/') {
    while (i < cesta.size() && cesta[i] == '/') ++i;
    v.push_back({"/", static_cast<int>(i)});
  }
  while (i < cesta.size() && v.size() < MaxSegmentu) {
    // Without a further slash, find returns npos, and the minimum turns that into the end of the
    // path.
    const std::size_t konec = std::min(cesta.find('/', i), cesta.size());
    v.push_back({cesta.substr(i, konec - i), static_cast<int>(konec)});
    i = konec;
    while (i < cesta.size() && cesta[i] == '/') ++i;
  }
  return v;
}

// The first n characters of s.
std::string_view prvniZnaky(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // A string shorter than n characters comes back whole.
  for (std::size_t z = 0; z < n && i < s.size(); ++z) zaklad::dalsiZnak(s, i);
  return s.substr(0, i);
}

// Works in two passes: the first goes from the current folder back towards the root and counts how
// many earlier folders fit, the second draws them from left to right. The current folder has
// priority and is the one that gets shortened.
void kresliCestu(Snimek& k, int panel, PanelSouboru& ps, const Obdelnik& box) {
  const platno::Pismo& f = format(slot::Mono12);
  const float zacatek = box.vlevo + 10, konec = box.vpravo - 10;
  const Obdelnik radek{zacatek, box.nahore, konec, box.dole};
  const std::string_view cesta = ps.cesta.pohled();
  const std::vector<Segment> seg = segmenty(cesta);
  // The disk list and the bare root are plain text without buttons. Returning here on an empty
  // path also guarantees that seg.back() below has an element.
  if (cesta.empty() || (seg.size() == 1 && seg[0].text == "/")) {
    kresliText(k, cesta.empty() ? "Disky" : cesta, slot::Mono12, radek, Popredi);
    return;
  }
  const float mista = konec - zacatek;
  const float oddelovac = k.p.zmer(" › ", f), trojtecka = k.p.zmer("…", f);
  const std::string_view slozka = prvniZnaky(seg.back().text, ZnakuSlozky);
  const int drivejsich = static_cast<int>(seg.size()) - 1;
  float celkem = k.p.zmer(slozka, f);
  int ukazano = 0;
  while (ukazano < MaxTlacitekCesty && ukazano < drivejsich) {
    const int j = drivejsich - 1 - ukazano;
    const float s = celkem + k.p.zmer(seg[j].text, f) + oddelovac;
    // While folders would still stay hidden before this one (j > 0), room for "…" and its
    // separator must remain too; the very first segment needs no such reserve. A path of 19
    // folders has 20 segments with the root, so 19 earlier ones; given the width, the count stops
    // at 15 and the buttons start at the fourth folder.
    if (s + (j > 0 ? trojtecka + oddelovac : 0) > mista) break;
    celkem = s;
    ++ukazano;
  }
  float x = zacatek;
  // Draws one piece at x and moves x past it, so the calls must come in reading order.
  auto kus = [&](std::string_view text, std::uint32_t barva) {
    kresliText(k, text, slot::Mono12, {x, box.nahore, konec, box.dole}, barva);
    x += k.p.zmer(text, f);
  };
  // With at least one folder shown, the loop above has already reserved room for the mark. With
  // none shown it is drawn only if it fits beside the full folder name.
  if (ukazano < drivejsich && (ukazano > 0 || celkem + trojtecka + oddelovac <= mista)) {
    kus("…", TlumenyPanelu);
    kus(" › ", TlumenyPanelu);
  }
  const int najeto = k.najeto();
  for (int i = 0; i < ukazano; ++i) {
    const Segment& s = seg[drivejsich - ukazano + i];
    if (s.predpona > 0) {
      const int id = idy::SegmentCesty(16 * panel + i);
      const float w = k.p.zmer(s.text, f);
      const Obdelnik r{x - 4, box.nahore + 3, x + w + 4, box.dole - 3};
      // Lets a click on button i be turned back into a folder: for "/home/anna/Dokumenty" the
      // stored lengths are 1, 5 and 10, that is "/", "/home" and "/home/anna".
      ps.koncSegmentu[i] = s.predpona;
      if (id == najeto) k.p.vyplnObd(obd(r), 5, rgb(Najeti));
      k.z.zaregistruj(id, r);
      kus(s.text, id == najeto ? Popredi : Radkovy);
    } else {
      kus(s.text, Radkovy);
    }
    kus(" › ", TlumenyPanelu);
  }
  // The current folder loses its first characters, four at a time, until it fits.
  std::string_view zbytek = slozka;
  std::string text(zbytek);
  // With 124 units of room and 6 per character, a name of 40 characters loses 24: 20 left plus the
  // "…" take 126, 16 left take 102. If nothing fits, the name runs out and "…" alone is drawn,
  // which ends the loop.
  while (!zbytek.empty() && k.p.zmer(text, f) > konec - x) {
    zbytek = zbytek.substr(prvniZnaky(zbytek, 4).size());
    text = fmt::format("…{}", zbytek);
  }
  kus(text, Popredi);
}

struct Misto {
  std::string_view znak, jmeno;
  int cislo;
};
// The array order is the order on screen; the number is what ps.misto and the chip's id use, so
// reordering the chips must not renumber them.
constexpr std::array<Misto, 5> Mista{
    {{"▣", "Disky", 0}, {"⌂", "Domů", 1}, {"▭", "Plocha", 3}, {"▤", "Dokumenty", 4}, {"↓", "Stažené", 2}}};

// Header band: the side's mark, the sort choices, the search box where there is room, and the title.
void kresliHlavickuPanelu(Snimek& k, int panel, const PanelSouboru& ps, const Obdelnik& r) {
  const StavKresleni& s = k.s;
  const float l = r.vlevo, t = r.nahore, pr = r.vpravo;
  k.p.vyplnObd({l + 1, t + 6, pr - 1, t + 44}, 0, rgb(panel == 0 ? 0x090F18 : 0x111925));
  k.p.vyplnObd({l + 1, t + 44, pr - 1, t + 45}, 0, rgb(0x1A2230));
  kresliText(k, panel == 0 ? "●" : "◐", slot::Polotucne12, {l + 12, t, l + 30, t + 44},
             panel == 0 ? TlumenyPanelu : Modra, platno::Zarovnani::NaStred);
  float x = pr - 10;
  // Laid out from the right edge leftwards, so the date chip comes first and x ends at the left
  // edge of the name chip, where the search box and title take over.
  for (const bool podleData : {true, false}) {
    const std::string_view text = podleData ? "Datum" : "Název";
    const float w = k.p.zmer(text, format(slot::Polotucne11)) + 20;
    kresliVolbu(k, idy::Razeni(2 * panel + (podleData ? 1 : 0)), {x - w, t + 12, x, t + 38}, text,
                ps.podleData == podleData);
    x -= w + (podleData ? 4 : 0);
  }
  const float c = x;
  float konecTitulku = c - 12;
  // The 154 units kept free on the left leave the title at least 114 units beside a search box. At
  // 5.5 units per chip character, a pane 440 wide gets a box of 165, while one 330 wide would have
  // only 55 and gets none.
  const float hledani = std::min(180.0f, c - 12 - (l + 154));
  if (hledani >= 80) {
    const Obdelnik box{c - 10 - hledani, t + 12, c - 10, t + 38};
    k.p.vyplnObd(obd(box), 7, rgb(Pole));
    k.p.obrysObd(obd(box), 7, 1, rgb(OkrajVolby));
    kresliText(k, "⌕", slot::Text12, {box.vlevo + 2, box.nahore, box.vlevo + 22, box.dole}, Druhotny,
               platno::Zarovnani::NaStred);
    k.z.zaregistruj(idy::PoleHledaniPanelu(panel), {box.vlevo + 22, t + 16, box.vpravo - 6, t + 34});
    konecTitulku = box.vlevo - 8;
  }
  const std::string_view titulek = panel == 0 ? std::string_view("Tento počítač") : s.soubory.relace.pohled();
  kresliText(k, zkratText(k.p, titulek, format(slot::Polotucne13), konecTitulku - (l + 34), 64), slot::Polotucne13,
             {l + 34, t + 6, konecTitulku, t + 26}, Popredi);
  kresliText(k, panel == 0 ? "MŮJ" : "VZDÁLENÝ", slot::Popisek9, {l + 34, t + 25, konecTitulku, t + 39},
             panel == 0 ? Druhotny : Modra);
}

// The scroll bar right of the list between `nahore` and `dole`.
void kresliPosuvnik(Snimek& k, int panel, PanelSouboru& ps, const Obdelnik& r, float nahore, float dole) {
  const StavKresleni& s = k.s;
  const float pr = r.vpravo;
  const int najeto = k.najeto();
  ps.drahaNahore = nahore + 4;
  ps.drahaDole = dole - 4;
  const float draha = ps.drahaDole - ps.drahaNahore;
  k.p.vyplnObd({pr - 10, ps.drahaNahore, pr - 5, ps.drahaDole}, 2.5f, rgb(Cara));
  const float palec = s.kresleniPalecPosuvniku(panel);
  // Maps offsets 0 to maxPosun onto the track less the thumb, so at the largest offset the thumb
  // ends exactly at drahaDole. maxPosun must be above zero, which the caller checks.
  const float y = ps.drahaNahore + (draha - palec) * ps.posun / ps.maxPosun;
  const int id = idy::Posuvnik(panel);
  const bool aktivni = id == najeto || (s.soubory.posuvnik && s.soubory.posuvnikPanel == panel);
  k.p.vyplnObd({pr - 10, y, pr - 5, y + palec}, 2.5f, rgb(aktivni ? Druhotny : 0x2E3A4C));
  // The region that can be hit is 14 units wide and as high as the list, against 5 units for the
  // drawn bar.
  k.z.zaregistruj(id, {pr - 15, nahore, pr - 1, dole});
}

}  // namespace

void kresliPanelSouboru(Snimek& k, int panel, const Obdelnik& r) {
  // The number indexes s.panely and selects the id block, so anything but 0 and 1 draws nothing.
  if (panel != 0 && panel != 1) return;
  StavKresleni& s = k.s;
  PanelSouboru& ps = s.panely[panel];
  const float l = r.vlevo, t = r.nahore, pr = r.vpravo, b = r.dole;
  const int najeto = k.najeto();
  ps.seznam = r;
  // Buttons not drawn this time must not keep the prefix of an earlier path.
  ps.koncSegmentu.fill(0);
  k.p.vyplnObd(obd(r), 12, rgb(0x0C121C));
  k.z.zaregistruj(idy::PrazdnaPlocha(panel), r);

  kresliHlavickuPanelu(k, panel, ps, r);

  // Known places; those that would pass the right edge are left out with all after them.
  float x = l + 10;
  for (const Misto& m : Mista) {
    const std::string text = fmt::format("{} {}", m.znak, m.jmeno);
    const float w = k.p.zmer(text, format(slot::Polotucne11)) + 20;
    if (x + w > pr - 10) break;
    kresliVolbu(k, idy::ZnameMisto(6 * panel + m.cislo), {x, t + 52, x + w, t + 78}, text, ps.misto == m.cislo);
    x += w + 6;
  }
  k.p.vyplnObd({l + 1, t + 85, pr - 1, t + 86}, 0, rgb(Cara));

  // Up button and breadcrumb.
  const Obdelnik nahoru{l + 10, t + 92, l + 38, t + 120};
  const bool maRodice = ps.vypis.maRodice();
  // Without a parent the arrow is still drawn, only dimmer, and has no id to hit.
  if (maRodice) {
    const int id = idy::NadrazenaSlozka(panel);
    if (id == najeto) k.p.vyplnObd(obd(nahoru), 7, rgb(Najeti));
    k.z.zaregistruj(id, nahoru);
  }
  kresliText(k, "↑", slot::Text14, nahoru, maRodice ? TlumenyPanelu : 0x5A6B80, platno::Zarovnani::NaStred);
  const Obdelnik box{l + 46, t + 92, pr - 10, t + 120};
  k.p.vyplnObd(obd(box), 7, rgb(Pole));
  k.p.obrysObd(obd(box), 7, 1, rgb(OkrajVolby));
  kresliCestu(k, panel, ps, box);
  k.p.vyplnObd({l + 1, t + 126, pr - 1, t + 127}, 0, rgb(Cara));

  // The list: offset clamped to what the current height leaves, only the rows in view.
  const float nahore = t + 127, dole = b - 32;
  const std::size_t pocet = ps.vypis.pocet();
  ps.vyskaViditelna = dole - nahore;
  // 1500 rows of 36 units in a list 441 high give a largest offset of 53559 and, at the end, 1487
  // as the first visible row. A list that fits gives zero, which also resets an offset kept from a
  // longer listing.
  ps.maxPosun = std::max(0.0f, static_cast<float>(pocet) * VyskaRadkuSouboru - ps.vyskaViditelna);
  ps.posun = std::clamp(ps.posun, 0.0f, ps.maxPosun);
  ps.prvniViditelny = static_cast<int>(std::floor(ps.posun / VyskaRadkuSouboru));
  const bool posouva = ps.maxPosun > 0;
  const float R = posouva ? pr - 15 : pr - 1;
  k.p.uloz();
  k.p.orez({l + 1, nahore, R, dole});
  // Drawing and hit regions are clipped separately; without this one, a row cut off at the edge
  // could be hit over the footer or the breadcrumb.
  k.z.nastavKlip({l + 1, nahore, R, dole});
  if (!ps.hlaska.prazdny()) {
    kresliText(k, ps.hlaska.pohled(), slot::Text12, {l + 20, nahore, pr - 20, dole}, Druhotny,
               platno::Zarovnani::NaStred);
  } else if (pocet == 0) {
    kresliText(k, "Složka je prázdná", slot::Text12, {l, nahore, pr, dole}, Druhotny, platno::Zarovnani::NaStred);
  } else {
    const float sirka = R - l;
    // The 460 limit must match the date column's condition below: the name gives up 128 more units
    // exactly when the date is drawn.
    const float konecJmena = sirka >= 460 ? R - 226 : R - 98;
    const bool prejmenovani = s.soubory.prejmenovaniPanel == panel;
    for (auto i = static_cast<std::size_t>(ps.prvniViditelny); i < pocet; ++i) {
      const float y = nahore + VyskaRadkuSouboru * static_cast<float>(i) - ps.posun;
      if (y > dole) break;
      if (y + VyskaRadkuSouboru < nahore) continue;
      const PolozkaPanelu& pol = ps.vypis.radek(i);
      const std::size_t poradi = i - static_cast<std::size_t>(ps.prvniViditelny);
      // Ids count from the first visible row, so whoever resolves one must add prvniViditelny
      // back: row 1499 with 1487 first is number 12 of its pane. Each pane has 1000 numbers; rows
      // beyond them get 0, meaning no hover and no region.
      const int id = poradi < 1000 ? idy::RadekSouboru(1000 * panel + static_cast<int>(poradi)) : 0;
      if (pol.vybrano) k.p.vyplnObd({l + 1, y, pr - 1, y + VyskaRadkuSouboru}, 0, rgb(0x202A38));
      else if (id != 0 && id == najeto) k.p.vyplnObd({l + 1, y, pr - 1, y + VyskaRadkuSouboru}, 0, rgb(Najeti));
      kresliText(k, pol.slozka ? "▸" : "◆", slot::Text12, {l + 12, y, l + 28, y + VyskaRadkuSouboru},
                 pol.slozka ? 0xE9C46A : Druhotny, platno::Zarovnani::NaStred);
      const bool upravovany = prejmenovani && s.soubory.prejmenovaniRadek == static_cast<int>(i);
      if (upravovany) {
        const platno::Obd pole{l + 30, y + 4, konecJmena, y + 32};
        k.p.vyplnObd(pole, 6, rgb(Pole));
        k.p.obrysObd(pole, 6, 1, rgb(Modra));
        // This id carries no pane number, since prejmenovaniPanel names a single pane at a time.
        k.z.zaregistruj(idy::PolePrejmenovani, {l + 36, y + 5, konecJmena - 6, y + 31});
      } else {
        const std::string jmeno = zkratText(k.p, ps.vypis.jmeno(i), format(slot::Text13), konecJmena - (l + 34), 256);
        kresliText(k, jmeno, slot::Text13, {l + 34, y, konecJmena, y + VyskaRadkuSouboru},
                   pol.vybrano ? Popredi : Radkovy);
      }
      if (sirka >= 460)
        kresliText(k, ps.vypis.datum(i), slot::Mono11, {R - 226, y, R - 96, y + VyskaRadkuSouboru}, Sedy,
                   platno::Zarovnani::Vpravo);
      kresliText(k, ps.vypis.velikost(i), slot::Mono11, {R - 88, y, R - 12, y + VyskaRadkuSouboru}, Sedy,
                 platno::Zarovnani::Vpravo);
      k.p.vyplnObd({l + 1, y + 35, pr - 1, y + 36}, 0, rgb(Cara));
      // The row being renamed is left out, so that its own region does not compete with the edit
      // field.
      if (id != 0 && !upravovany) k.z.zaregistruj(id, {l + 1, y, R, y + VyskaRadkuSouboru});
    }
  }
  // Both clips must end here, because the scroll bar and footer lie outside the list.
  k.z.zrusKlip();
  k.p.obnov();

  // Scroll bar.
  if (posouva) {
    kresliPosuvnik(k, panel, ps, r, nahore, dole);
  } else {
    // An empty track replaces the one left from a longer listing.
    ps.drahaNahore = ps.drahaDole = 0;
  }

  // Footer: the selection count walks every row.
  k.p.vyplnObd({l + 1, dole, pr - 1, dole + 1}, 0, rgb(Cara));
  std::int64_t vybrano = 0;
  for (std::size_t i = 0; i < pocet; ++i) vybrano += ps.vypis.radek(i).vybrano ? 1 : 0;
  const Obdelnik pata{l + 12, dole, pr - 12, b};
  if (vybrano == 0) kresliText(k, "Nic není vybrané", slot::Text11, pata, Druhotny);
  else kresliText(k, zaklad::pocet(vybrano, "vybraný", "vybrané", "vybraných"), slot::Text11, pata, Radkovy);
  kresliText(k, ps.volno.pohled(), slot::Text11, pata, Druhotny, platno::Zarovnani::Vpravo);

  // Drawn last so that the bands and row fills cannot cover the border.
  k.p.obrysObd(obd(r), 12, 1, rgb(s.soubory.aktivni == panel ? 0x2E3A4C : 0x1A2230));
}

}  // namespace okno
