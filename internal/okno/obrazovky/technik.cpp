/*
 * Paints one frame of the technician console and registers the drawn elements' rectangles under
 * their ids. kresliTechnika chooses between a tab's content and the console home; the home is
 * painted back to front, from the sidebar and account card through the section to the notices and
 * the search results. Positions in the home come from one Konzole computed per frame, so its parts
 * line up without knowing each other. Painting also writes state: the header stores the search
 * field's rectangle, from which the results panel painted later takes its place, and the list of
 * matches is rebuilt as the home is drawn.
 */
#include "okno/obrazovky/technik.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "cestina/cestina.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/obrazovky/panel_relace.hpp"
#include "okno/obrazovky/prvky/otazka.hpp"
#include "okno/obrazovky/soubory.hpp"
#include "okno/obrazovky/stroje.hpp"
#include "okno/obrazovky/zalozky.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

using platno::Zarovnani;

constexpr int OdhlasitKonzole = idNastaveni(Nastaveni::OdhlasitKonzoli);
constexpr std::array<const char*, 4> NazvySekci{"Přehled", "Stroje", "Relace", "Nastavení"};
constexpr std::uint32_t BarvaUpozorneni = 0xF0913C;  // the console's warning orange

// The first character of the name and the one right after its first space.
std::string inicialyUzivatele(std::string_view jmeno) {
  // dalsiZnak moves i past one whole UTF-8 character, so an accented initial of two bytes is not
  // cut in half. "Jan Novák" gives "JN": the space is byte 3 and the second initial starts at byte
  // 4.
  std::size_t i = 0;
  zaklad::dalsiZnak(jmeno, i);
  std::string v(jmeno.substr(0, i));
  const std::size_t mezera = jmeno.find(' ');
  // A name without a space, or whose first space is its last byte, keeps the single initial.
  if (mezera != std::string_view::npos && mezera + 1 < jmeno.size()) {
    std::size_t j = mezera + 1;
    zaklad::dalsiZnak(jmeno, j);
    v += jmeno.substr(mezera + 1, j - mezera - 1);
  }
  return v;
}

void kresliPostranniPanel(Snimek& k, const Konzole& m) {
  const StavKresleni& s = k.s;
  k.p.vyplnObd({0, VrchKonzole, m.S, m.H}, 0, rgb(0x070C14));
  k.p.vyplnObd({m.S - 1, VrchKonzole, m.S, m.H}, 0, rgb(0x141B26));
  for (int i = 0; i < 4; ++i) {
    // Rows are 46 high with a gap of 4, so the four start at 57, 107, 157 and 207.
    const float y = 57 + 50.0f * static_cast<float>(i);
    const Obdelnik radek{12, y, m.S - 12, y + 46};
    const int id = idy::Sekce(i);
    const bool vybrana = s.sekce == i;
    if (vybrana) {
      vyplnPruhledne(k, radek, 8, 0x1E7BE8, 0.24f);
      k.p.vyplnObd({12, y + 8, 15, y + 38}, 2, rgb(0x1E7BE8));
    } else if (k.najeto() == id) {
      vyplnPruhledne(k, radek, 8, 0x1E7BE8, 0.1f);
    }
    kresliText(k, NazvySekci[static_cast<std::size_t>(i)], vybrana ? 18 : 17, {25, y, m.S - 12, y + 46},
               vybrana ? 0xF2F6FB : 0x8494A8);
    if (i == 1 && s.pocetStroju > 0)
      kresliText(k, fmt::format("{}", s.pocetStroju), slot::Text14, {12, y, m.S - 26, y + 46}, 0x5A6B80,
                 Zarovnani::Vpravo);
    k.z.zaregistruj(id, radek);
  }
}

void kresliUcet(Snimek& k, const Konzole& m) {
  const StavKresleni& s = k.s;
  if (s.uzivatel.prazdny()) return;
  // The card is placed from the bottom edge and ends 16 above it, whatever the window's height.
  const float t = m.H - 72;
  kresliKartu(k, {12, t, m.S - 12, m.H - 16}, 10, 0x0C121C);
  k.p.vyplnKruh(38, t + 28, 14, rgb(0x1E7BE8));
  kresliText(k, inicialyUzivatele(s.uzivatel.pohled()), slot::Text12, {24, t + 15, 52, t + 41}, 0xFFFFFF,
             Zarovnani::NaStred);
  const Obdelnik odhlasit{m.S - 98, t + 13, m.S - 24, t + 43};
  k.p.vyplnObd(obd(odhlasit), 8, rgb(k.najeto() == OdhlasitKonzole ? 0x141B26 : 0x18202D));
  kresliText(k, "Odhlásit", slot::Text12, odhlasit, 0x8494A8, Zarovnani::NaStred);
  k.z.zaregistruj(OdhlasitKonzole, odhlasit);

  // Width of the text column from 62 to S − 106: 80 beside the wide sidebar of 248, 32 beside the
  // narrow one of 200.
  const float q = m.S - 168;
  kresliText(k, zkratText(k.p, s.uzivatel.pohled(), format(3), q, 160), 3, {62, t + 8, m.S - 106, t + 30}, 0xF2F6FB);
  // A long organisation line loses its leading parts first, then its end.
  std::string_view org = s.organizace.pohled();
  // Each pass cuts through the next separator and measures again, so the loop ends once the rest
  // fits or no separator is left.
  for (std::size_t d; k.p.zmer(org, format(slot::Text12)) > q && (d = org.find("· ")) != std::string_view::npos;)
    org.remove_prefix(d + 2);
  const std::string ukazana = zkratText(k.p, org, format(slot::Text12), q, 96);
  const Obdelnik radekOrg{62, t + 28, m.S - 106, t + 48};
  kresliText(k, ukazana, slot::Text12, radekOrg, 0x6B7C92);
  // Comparing with the full text catches dropped leading parts as well as a cut end; the bubble
  // then carries the whole line.
  if (ukazana != s.organizace.pohled()) k.z.pridejBublinu(radekOrg, s.organizace.pohled());
}

void kresliHlavicku(Snimek& k, const Konzole& m) {
  const StavKresleni& s = k.s;
  // The field takes what 340 units beside it leave, between 200 and 420: a window 1280 wide has C
  // = 992 and gets 420, one 800 wide has C = 560 and gets 220.
  const float f = std::max(200.0f, std::min(420.0f, m.C - 340));
  const Obdelnik pole{m.L, 52, m.L + f, 84};
  k.p.vyplnObd(obd(pole), 9, rgb(0x0C121C));
  k.p.obrysObd(obd(pole), 9, 1, rgb(s.hledaniAktivni ? 0x1E7BE8 : 0x141B26));
  k.z.zaregistruj(idy::PoleHledani, pole);
  k.s.obdelnikHledani = pole;
  const std::string_view hledani = s.hledani.pohled();
  const Obdelnik text{m.L + 14, 52, m.L + f - 12, 84};
  // One line cut at the field's text margin, the caret with it, rather than a wrapped text.
  const std::string_view radek = hledani.empty() ? "Hledat stroj nebo vložit kód…" : hledani;
  const float sirka = k.p.zmer(radek, format(slot::Text14));
  k.p.uloz();
  k.p.orez(obd(text));
  // The box is widened to the measured text so that the line need not wrap; the clip set above
  // does the cutting.
  kresliText(k, radek, slot::Text14, {text.vlevo, 52, std::max(text.vpravo, text.vlevo + sirka + 1), 84},
             hledani.empty() ? 0x6B7C92 : 0xF2F6FB);
  // With an empty search sirka holds the placeholder's width, so the caret leaves it out and
  // stands at the start.
  const float kurzor = text.vlevo + (hledani.empty() ? 0 : sirka) + 1;
  if (s.hledaniAktivni) k.p.vyplnObd({kurzor, 60, kurzor + 1, 76}, 0, rgb(0x1E7BE8));
  k.p.obnov();
  if (!hledani.empty()) {
    const Obdelnik krizek{m.L + f - 30, 52, m.L + f - 6, 84};
    kresliText(k, "✕", slot::Text12, krizek, k.najeto() == idy::VymazatHledani ? 0xF2F6FB : 0x6B7C92,
               Zarovnani::NaStred);
    k.z.zaregistruj(idy::VymazatHledani, krizek);
  } else if (m.W >= 1280) {
    kresliText(k, k.s.kresleniPopisZkratky(0), slot::Text12, {m.L, 52, m.L + f - 12, 84}, 0x6B7C92, Zarovnani::Vpravo);
  }
  int bezi = 0;
  for (int i = 0; i < s.pocetRelaci; ++i) bezi += relaceBezi(s.relace[static_cast<std::size_t>(i)]);
  if (bezi > 0)
    kresliText(k, fmt::format("{} běžící relace", bezi), slot::Text12, {m.L, 52, m.R, 84}, 0x8494A8, Zarovnani::Vpravo);
}

// The notices of the start (an unexpected end last time, settings set aside, no log) over the foot of
// every section, in the warning colour, until the technician closes them with "✕".
void kresliUpozorneni(Snimek& k, const Konzole& m) {
  const std::string_view text = k.s.upozorneni.pohled();
  if (text.empty()) return;
  // The measuring width must equal that of the text box below, L + 26 to R − 46, or the card would
  // not match the wrapped lines. The foot stays at H − 44, so more lines push the top upwards.
  const float vyskaTextu = k.p.zmerVysku(text, format(slot::Text12), m.C - 72);
  const float dole = m.H - 44, nahore = dole - vyskaTextu - 24;
  kresliKartu(k, {m.L, nahore, m.R, dole}, 10, 0x1E1710);
  k.z.pasUpozorneni = {m.L, nahore, m.R, dole};
  k.p.obrysObd(obd({m.L, nahore, m.R, dole}), 10, 1, rgb(BarvaUpozorneni));
  k.p.vyplnObd({m.L + 10, nahore + 10, m.L + 14, dole - 10}, 0, rgb(BarvaUpozorneni));
  kresliText(k, text, slot::Text12, {m.L + 26, nahore + 12, m.R - 46, dole - 12}, BarvaUpozorneni);
  kresliZavreniUpozorneni(k, {m.R - 38, nahore + 4, m.R - 8, nahore + 34}, 0xF2F6FB, BarvaUpozorneni);
}

void kresliVysledkyHledani(Snimek& k, const Konzole& m) {
  StavKresleni& s = k.s;
  // Cleared before the checks, so an early return leaves no matches from the previous frame.
  s.pocetVysledku = 0;
  if (!s.hledaniAktivni || s.hledani.prazdny() || s.hledaniZavreno || s.vybranyStroj != 0 || s.sekce == 2 ||
      s.pocetStroju <= 0)
    return;
  const std::string_view hledane = s.hledani.pohled();
  // Stores indices into s.stroje in list order and stops at MaxVysledkuHledani; a machine matches
  // by its name or its computer name.
  for (int i = 0; i < s.pocetStroju && s.pocetVysledku < MaxVysledkuHledani; ++i) {
    const RadekStroje& r = s.stroje[static_cast<std::size_t>(i)];
    if (cestina::najde(r.nazev.pohled(), hledane) || cestina::najde(r.pocitac.pohled(), hledane))
      s.vysledkyHledani[static_cast<std::size_t>(s.pocetVysledku++)] = i;
  }
  const int n = s.pocetVysledku;
  if (n == 0) return;
  const Obdelnik& h = k.s.obdelnikHledani;
  const float p = std::max(300.0f, h.vpravo - h.vlevo);
  // A panel that would run past the window moves left until it ends 12 before the edge.
  const float x0 = h.vlevo + p > m.W - 12 ? m.W - 12 - p : h.vlevo;
  const float y0 = h.dole + 6;
  // Three matches make the panel 12 + 3 · 38 = 126 high.
  const Obdelnik panel{x0, y0, x0 + p, y0 + 12 + 38.0f * static_cast<float>(n)};
  k.z.panelVysledku = panel;
  k.p.vyplnObd(obd(panel), 10, rgb(0x070C14));
  k.p.obrysObd(obd(panel), 10, 1, rgb(0x141B26));
  for (int i = 0; i < n; ++i) {
    const float t = y0 + 6 + 38.0f * static_cast<float>(i);
    const Obdelnik radek{x0 + 6, t, x0 + p - 6, t + 38};
    k.z.vysledky[static_cast<std::size_t>(i)] = radek;
    if (k.najeto() == idy::VysledekHledani(i)) k.p.vyplnObd(obd(radek), 6, rgb(0x0C121C));
    const RadekStroje& r = s.stroje[static_cast<std::size_t>(s.vysledkyHledani[static_cast<std::size_t>(i)])];
    // The name's column ends at p − 136 and the customer's 106 units start at p − 124, which keeps
    // 12 between them.
    kresliText(k, zkratText(k.p, r.nazev.pohled(), format(slot::Text14), p - 166, 96), slot::Text14,
               {x0 + 18, t, x0 + p - 136, t + 38}, 0xF2F6FB);
    kresliText(k, zkratText(k.p, r.zakaznik.pohled(), format(slot::Text12), 106, 64), slot::Text12,
               {x0 + 6, t, x0 + p - 18, t + 38}, 0x6B7C92, Zarovnani::Vpravo);
  }
}

}  // namespace

// A width of 1280 gives S = 248, L = 268, R = 1260 and C = 992. At 1279 the sidebar drops to 200
// and C grows to 1039, so the content is wider just below the break.
Konzole rozvrzeniKonzole(float w, float h) {
  Konzole m{.W = w, .H = h};
  m.S = w >= 1280 ? 248 : 200;
  m.L = m.S + 20;
  m.R = w - 20;
  m.C = m.R - m.L;
  return m;
}

// Compares the exact state texts; any other value, an empty one included, counts as ended.
bool relaceBezi(const RadekRelace& r) { return r.stav == "issued" || r.stav == "running"; }

void vyplnPruhledne(Snimek& k, const Obdelnik& o, float polomer, std::uint32_t barva, float a) {
  // The saved state is restored after the fill, otherwise the opacity would carry over to whatever
  // is drawn next.
  k.p.uloz();
  k.p.pruhlednost(a);
  k.p.vyplnObd(obd(o), polomer, rgb(barva));
  k.p.obnov();
}

void kresliKartu(Snimek& k, const Obdelnik& o, float polomer, std::uint32_t vypln) {
  k.p.vyplnObd(obd(o), polomer, rgb(vypln));
  k.p.obrysObd(obd(o), polomer, 1, rgb(0x141B26));
}

void kresliTechnika(Snimek& k, float w, float h) {
  StavKresleni& s = k.s;
  // Results of an earlier console-home paint must not answer Enter under a tab.
  s.pocetVysledku = 0;
  // An index outside the open tabs means the console home. The check also guards the access to
  // s.zalozky in the next line.
  const bool platnaZalozka = s.aktivniZalozka >= 0 && s.aktivniZalozka < s.pocetZalozek;
  const bool zalozkaSouboru = platnaZalozka && s.zalozky[static_cast<std::size_t>(s.aktivniZalozka)].soubory;
  // The application's question over a session covers the picture area; the shell shows the same
  // picture above the session's video (kresleniKresliOknoOtazky).
  auto relace = [&] {
    kresliPanelRelace(k, w, h);
    if (s.kresleniSouboryJeOtazka()) kresliOtazku(k, w, h, spodekPaneluRelace(s));
  };
  // Full screen drops the tab bar for a session tab alone; a files tab or the home keeps it even
  // while celaObrazovka is set.
  if (s.celaObrazovka && platnaZalozka && !zalozkaSouboru) {
    relace();
    return;
  }
  kresliZalozky(k, w, s.maximalizovano);
  if (platnaZalozka) {
    if (zalozkaSouboru) {
      kresliHlavickuSouboru(k, w);
      kresliSoubory(k, w, h);
    } else {
      relace();
    }
    return;
  }
  const Konzole m = rozvrzeniKonzole(w, h);
  kresliPostranniPanel(k, m);
  kresliUcet(k, m);
  // The shared header belongs to the overview and the settings; the other two sections are called
  // without it.
  if (s.sekce == 0 || s.sekce == 3) kresliHlavicku(k, m);
  switch (s.sekce) {
    case 0: kresliPrehled(k, m); break;
    case 1: kresliSekciStroju(k, m); break;
    case 2: kresliSekciRelaci(k, m); break;
    case 3: kresliNastaveniTechnika(k, m); break;
    default: break;
  }
  // These two come after the section so that they lie over it, the search results topmost.
  kresliUpozorneni(k, m);
  kresliVysledkyHledani(k, m);
}

void kresliOtazkuNadKonzoli(Snimek& k) {
  const StavKresleni& s = k.s;
  const bool zalozka = s.aktivniZalozka >= 0 && s.aktivniZalozka < s.pocetZalozek;
  // A session tab's question is already drawn inside kresliTechnika, so a valid tab is excluded
  // here.
  if (s.obrazovka == obrazovka::Technik && !zalozka && s.kresleniSouboryJeOtazka())
    kresliOtazku(k, s.sirkaObsahu, s.vyskaObsahu, VrchKonzole);
}

}  // namespace okno
