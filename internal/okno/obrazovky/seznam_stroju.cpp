/*
 * Paints machines either flat, as table rows or tiles, or summarised by group, as table rows or
 * cards, along with the switches between those forms. The flat views first reduce the state to a
 * list of row indices, from explicit places or from one page of the filter, then build cells or
 * tiles from it. Without explicit places the result goes through a scrolling band, and the pager
 * goes under the height that band reports. Painting also writes to the shared state: the clamped
 * page, the scroll offset with its maximum, and whether the technician column is shown. Clickable
 * areas are registered during the same pass, so hit testing follows what was drawn.
 */
#include "okno/obrazovky/seznam_stroju.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zaklad/text.hpp"

namespace okno {

namespace {

// The dark look's colours of the machine views.
using tmava::Popredi, tmava::Druhotny, tmava::Tlumeny, tmava::Slaby, tmava::Cara, tmava::Pozadi, tmava::Karta,
    tmava::Panel, tmava::Modra;
// Fill and border of whatever is in a session; on tiles and cards this pair wins over the hover
// fill.
constexpr std::uint32_t Jantar = 0x2A2214, JantarCara = 0xE9C46A;

// Compared with a row's `skupina`, which here holds the state key and not the customer group the
// views sort machines into.
constexpr std::string_view VRelaci = "v_relaci";

// Any kind outside 1 to 3 gets the muted colour, so such a version looks like the system and type
// beside it on a tile.
std::uint32_t barvaVerze(int druh) {
  switch (druh) {
    case 3: return 0xE0574A;
    case 2: return 0xF0913C;
    case 1: return 0x3EDCB4;
    default: return Tlumeny;
  }
}

// The first n characters of s.
std::string_view prvnichZnaku(std::string_view s, std::size_t n) {
  // `dalsiZnak` moves i past one whole character, so the cut never lands inside a multi-byte one.
  // The result is a view into s and lives only as long as its text.
  std::size_t i = 0;
  for (; n > 0 && i < s.size(); --n) zaklad::dalsiZnak(s, i);
  return s.substr(0, i);
}

// The machines one paint of a flat view shows, and the page they are on.
struct StrojeStranky {
  std::vector<int> mista;
  Stranka stranka;
};

// The filtered machines of the current page (the page clamped into the state), at most `nejvic`.
StrojeStranky strojeStranky(StavKresleni& s, std::string_view otevrena, const SeznamSkupin& skupiny, int vyhovuje,
                            int nejvic) {
  StrojeStranky v;
  // `vyhovuje` comes from the caller and has to be counted with the same filter as the loop below,
  // otherwise the pager and the drawn rows disagree.
  v.stranka = strankuj(vyhovuje, s.strojuNaStranku, s.strankaStroju, nejvic);
  // Writing the clamped page back keeps the state valid after the list shrinks: with 13 machines
  // at 10 a page, a stored page 5 becomes page 1.
  s.strankaStroju = v.stranka.strana;
  // Counts matching machines still to be passed over, not row indices, since filtered-out rows lie
  // in between. With 23 matches at 10 a page, page 2 skips 20 matches and collects the last 3.
  int preskocit = v.stranka.od;
  for (int i = 0; i < s.pocetStroju && static_cast<int>(v.mista.size()) < v.stranka.naStranku; ++i) {
    if (!s.strojVyhovuje(i, otevrena, skupiny)) continue;
    if (preskocit > 0) --preskocit;
    else v.mista.push_back(i);
  }
  return v;
}

// The explicit places that name rows of `pocet`, in their order, at most `nejvic`.
std::vector<int> platnaMista(std::span<const int> mista, int pocet, int nejvic) {
  // Places out of range are dropped silently and do not use up the limit; duplicates stay. With 10
  // machines, {5, 1, 999, -1, 3} gives 5, 1, 3.
  std::vector<int> v;
  for (int m : mista)
    if (m >= 0 && m < pocet && static_cast<int>(v.size()) < nejvic) v.push_back(m);
  return v;
}

// Draws content `obsah` high from y, scrolled by the machine list's offset inside a band `viditelna`
// high when it does not fit (clip, hit clip, scrollbar), and keeps the offset and its maximum in the
// state. The height it takes on screen.
template <class Kresli>
float posouvej(Snimek& k, float x, float y, float w, float viditelna, float obsah, Kresli&& kresli) {
  StavKresleni& s = k.s;
  if (viditelna >= obsah) {
    // Resetting both values stops an old offset from reappearing when the list grows again.
    s.posunStroju = s.maxPosunStroju = 0;
    kresli(y);
    return obsah;
  }
  s.maxPosunStroju = obsah - viditelna;
  // The maximum has to be set first, as it is the clamp's upper bound. With 326 visible of 1012,
  // the maximum is 686 and a stored offset of 5000 becomes 686.
  s.posunStroju = std::clamp(s.posunStroju, 0.0f, s.maxPosunStroju);
  const Obdelnik pas{x, y, x + w, y + viditelna};
  k.p.uloz();
  k.p.orez(obd(pas));
  // The canvas clip only hides pixels; this second clip keeps rows scrolled out of the band from
  // being registered and taking clicks meant for the pager or the header above. Both must be
  // lifted before anything outside the band is drawn.
  k.z.nastavKlip(pas);
  kresli(y - s.posunStroju);
  k.z.zrusKlip();
  k.p.obnov();
  // Drawn after both clips are gone, at the fixed y, so the scrollbar does not move with the
  // content.
  kresliPosuvnik(k, x + w - 10, y, viditelna, obsah, s.posunStroju, s.maxPosunStroju);
  return viditelna;
}

void strankovani(Snimek& k, float x, float y, float w, int vyhovuje, const Stranka& st) {
  const int n = k.s.strojuNaStranku;
  // A stored page size other than 20, 50 or 100 is shown as 10.
  kresliStrankovani(k, x, y, w, vyhovuje, n == 20 || n == 50 || n == 100 ? n : 10, st.stran, st.strana,
                    slovoStroju(vyhovuje), StrankovaniStroju);
}

// The visible height of a list or grid from y, above the pager and the version strip.
float viditelnaVyska(const StavKresleni& s, float y, float nejmene) {
  // The three constants reserve 96 units below the band: a window 600 high with the list at 178
  // leaves 326. In a very low window the minimum wins, so the band may then reach past the bottom
  // edge.
  return std::max(nejmene, s.vyskaObsahu - y - 44 - 40 - 12);
}

// Picks the column set by the width of the window content, not of the table. The shares in each
// set add up to 1, and the arrays are static because the returned span only points at them. The
// order and number of columns must match the cells that `kresliSeznamStroju` copies for a row.
std::span<const SloupecTabulky> sloupceStroju(float w, bool spravce, bool otevrena) {
  static constexpr SloupecTabulky uzke[] = {
      {"Stroj", .30f}, {"OS", .18f}, {"Typ", .14f}, {"Skupina", .20f}, {"Stav", .18f}};
  static constexpr SloupecTabulky sVerzi[] = {{"Stroj", .26f},   {"OS", .15f},    {"Typ", .12f},
                                              {"Skupina", .20f}, {"Verze", .10f}, {"Stav", .17f}};
  static constexpr SloupecTabulky sTechniky[] = {{"Stroj", .26f},   {"OS", .14f},       {"Typ", .11f},
                                                 {"Skupina", .19f}, {"Technici", .13f}, {"Stav", .17f}};
  static constexpr SloupecTabulky vse[] = {{"Stroj", .24f},    {"OS", .13f},    {"Typ", .10f}, {"Skupina", .17f},
                                           {"Technici", .12f}, {"Verze", .09f}, {"Stav", .15f}};
  static constexpr SloupecTabulky skupinaUzke[] = {
      {"Stroj", .32f}, {"OS", .20f}, {"Typ", .15f}, {"Verze", .13f}, {"Stav", .20f}};
  // One branch is converted to a span explicitly because arrays of different lengths have no
  // common type in a conditional expression.
  if (otevrena) return w >= 1280 ? std::span<const SloupecTabulky>(sVerzi) : skupinaUzke;
  if (w < 1280) return uzke;
  if (!spravce) return sVerzi;
  // Between 1280 and 1359 an administrator gets technicians in place of the version; from 1360
  // both fit.
  return w < 1360 ? std::span<const SloupecTabulky>(sTechniky) : vse;
}

// Draws one tile, 140 high and t wide. The outer 16 units on each side are padding, which is why
// the inner width appears as t - 32.
void kresliDlazdiciStroje(Snimek& k, int i, float vlevo, float nahore, float t) {
  const StavKresleni& s = k.s;
  const RadekStroje& r = s.stroje[static_cast<std::size_t>(i)];
  const float rt = vlevo + t, b = nahore + 140;
  const int id = idy::KartaStroje(i);
  const bool vRelaci = r.skupina == VRelaci;
  const platno::Obd o{vlevo, nahore, rt, b};
  k.p.vyplnObd(o, 12, rgb(vRelaci ? Jantar : k.najeto() == id ? Panel : Karta));
  k.p.obrysObd(o, 12, 1, rgb(vRelaci ? JantarCara : Cara));

  std::array<RadekDetailu, 8> detail{};
  Text<256> buf;
  const int n = s.kresleniRadkyDetailuStroje(i, detail, buf);

  // The state at the top right takes at most 62 % of the inner width, the name the rest.
  float f = rt - 16;
  // The state is measured first because the name gets what is left. On a tile 269 wide the inner
  // width is 237, so glyph, gap and text together take at most about 147; f then becomes the
  // name's right edge, 10 units before the glyph. Without a state the name runs to the padding.
  if (!r.stavText.prazdny()) {
    const std::string_view glyf = r.glyf.prazdny() ? std::string_view("○") : r.glyf.pohled();
    const float g = sirkaTextu(k, glyf, slot::Text11) + 5;
    const std::string text = zkratText(k.p, r.stavText.pohled(), format(slot::Text11), (t - 32) * 0.62f - g, 128);
    const float w = sirkaTextu(k, text, slot::Text11);
    const std::uint32_t barva = barvaZnaku(k, r.znak);
    kresliText(k, glyf, slot::Text11, {rt - 16 - w - g, nahore + 17, rt - 16 - w, nahore + 34}, barva);
    kresliText(k, text, slot::Text11, {rt - 16 - w, nahore + 17, rt - 14, nahore + 34}, barva);
    f = rt - 16 - w - g - 10;
  }
  kresliText(k, zkratText(k.p, r.nazev.pohled(), format(FormatTucny14), f - (vlevo + 16), 128), FormatTucny14,
             {vlevo + 16, nahore + 14, f, nahore + 36}, Popredi);

  // Group and technicians above, system, type and version below.
  std::array<std::string_view, 2> horni;
  std::array<std::uint32_t, 2> horniBarvy{};
  std::array<std::string_view, 3> dolni;
  std::array<std::uint32_t, 3> dolniBarvy{};
  std::size_t nh = 0, nd = 0;
  for (int j = 0; j < n; ++j) {
    const RadekDetailu& d = detail[static_cast<std::size_t>(j)];
    // `bezHodnoty` marks a missing value, so a real value that happens to be a dash is still
    // drawn.
    if (d.hodnota.empty() || d.bezHodnoty) continue;
    // The size checks keep the fixed arrays from overflowing; a value that finds its line full is
    // left out. Only the filled part, nh or nd entries, is passed on for drawing.
    if ((d.druh == 2 || d.druh == 3) && nh < horni.size()) {
      horni[nh] = d.hodnota;
      horniBarvy[nh++] = d.druh == 2 ? Druhotny : Tlumeny;
    } else if ((d.druh == 4 || d.druh == 5) && nd < dolni.size()) {
      dolni[nd] = d.hodnota;
      dolniBarvy[nd++] = d.druh == 5 ? barvaVerze(r.druhVerze) : Tlumeny;
    }
  }
  kresliRadekHodnot(k, vlevo + 16, nahore + 42, rt - 16, std::span(horni).first(nh), std::span(horniBarvy).first(nh));
  // The lower line shares its height with the text under the state, so its right edge moves to 10
  // units before that text when there is one.
  float konecDolni = rt - 16;
  if (!r.podStavem.prazdny()) {
    const std::string pod = zkratText(k.p, r.podStavem.pohled(), format(slot::Text11), (t - 32) * 0.45f, 64);
    const float u = sirkaTextu(k, pod, slot::Text11);
    kresliText(k, pod, slot::Text11, {rt - 16 - u, nahore + 65, rt - 14, nahore + 81}, Tlumeny);
    konecDolni = rt - 26 - u;
  }
  kresliRadekHodnot(k, vlevo + 16, nahore + 63, konecDolni, std::span(dolni).first(nd),
                    std::span(dolniBarvy).first(nd));

  const RadekTabulky akce = radekAkceStroje(s, i);
  // The action button gives up width only when there is a watch button: it then ends at rt - 110,
  // 8 units before the second one. The tile's own area registered below ends 8 units above both
  // buttons, so their clicks do not open the tile.
  kresliTlacitkoAkce(k, {vlevo + 16, b - 44, akce.idSledovat != 0 ? rt - 110 : rt - 16, b - 14}, akce);
  kresliTlacitkoSledovat(k, {rt - 102, b - 44, rt - 16, b - 14}, akce.idSledovat);
  // The button band keeps its own ids.
  k.z.zaregistruj(id, {vlevo, nahore, rt, b - 52});
}

// The group places a grouped view shows: the explicit ones that exist, else the list's first 24.
std::vector<int> mistaSkupin(const SeznamSkupin& skupiny, VyslovnaMista mista) {
  // An engaged but empty list of places yields no groups at all; only a missing one falls back to
  // the list's own order.
  if (mista) return platnaMista(*mista, skupiny.pocet, MaxSkupinStroju);
  std::vector<int> v(static_cast<std::size_t>(std::min(skupiny.pocet, MaxSkupinStroju)));
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = static_cast<int>(j);
  return v;
}

// An id of 0 makes the card inert: it shows no hover and registers no area, but is drawn like the
// others.
void kresliKartuSkupiny(Snimek& k, std::string_view nazev, const SouhrnSkupiny& souhrn, int id, const Obdelnik& o) {
  const bool najeto = id != 0 && k.najeto() == id;
  k.p.vyplnObd(obd(o), 12, rgb(souhrn.vRelaci ? Jantar : najeto ? Panel : Karta));
  k.p.obrysObd(obd(o), 12, 1, rgb(souhrn.vRelaci ? JantarCara : Cara));
  if (najeto) {
    // The accent is laid over the card at 12 % opacity, so an amber card stays recognisable under
    // the pointer. Saving and restoring keeps the opacity from reaching the texts drawn next.
    k.p.uloz();
    k.p.pruhlednost(0.12f);
    k.p.vyplnObd(obd(o), 12, rgb(Modra));
    k.p.obnov();
  }
  const float l = o.vlevo + 18, p = o.vpravo - 18, t = o.nahore;
  kresliText(k, nazev, FormatTucny14, {l, t + 12, p, t + 36}, Popredi);
  kresliText(k, fmt::format("{} {}", souhrn.stroju, slovoStroju(souhrn.stroju)), slot::Text12, {l, t + 36, p, t + 56},
             Tlumeny);
  // One chip per summary line, while there is room.
  std::string_view zbyva = souhrn.souhrn.pohled();
  for (float x = l; x < p && !zbyva.empty();) {
    const std::size_t lf = zbyva.find('\n');
    // Without a line break `lf` is npos, and `substr` then takes the whole rest as the last chip.
    // Each chip is cut to 23 characters.
    const std::string_view radek = prvnichZnaku(zbyva.substr(0, lf), 23);
    zbyva = lf == std::string_view::npos ? std::string_view{} : zbyva.substr(lf + 1);
    const float w = sirkaTextu(k, radek, slot::Text14);
    kresliText(k, radek, slot::Text14, {x, t + 62, x + w + 4, t + 84}, barvaGlyfu(k, radek));
    // The text box is 4 units wider than the text, so the step of 14 leaves 10 between boxes. A
    // chip 21 wide puts the next one 35 further right.
    x += w + 14;
  }
  if (!souhrn.technici.empty()) {
    std::string spojene;
    // Joins at most two names and returns how many were left out: "Eva", "Jan" and "Petr" give
    // "Eva  Jan" and 1, drawn as "+1" right after the text.
    const int dalsich = kresleniSpojRadky(souhrn.technici, 2, 192, spojene);
    kresliText(k, spojene, slot::Text12, {l, t + 90, p, t + 110}, Druhotny);
    if (dalsich > 0) {
      const float x = l + sirkaTextu(k, spojene, slot::Text12) + 8;
      kresliText(k, fmt::format("+{}", dalsich), slot::Text12, {x, t + 90, p, t + 110}, Slaby);
    }
  }
  if (id != 0) k.z.zaregistruj(id, o);
}

}  // namespace

std::string_view slovoStroju(int n) { return zaklad::tvar(n, "stroj", "stroje", "strojů"); }

RadekTabulky radekAkceStroje(const StavKresleni& s, int i) {
  RadekTabulky r;
  // An index outside the list gives the default record instead of reading past the machines.
  if (i < 0 || i >= s.pocetStroju) return r;
  const RadekStroje& m = s.stroje[static_cast<std::size_t>(i)];
  r.akce = m.akce.pohled();
  r.zakazano = m.zakazano != 0;
  r.bublina = m.bublina.pohled();
  r.idAkce = idAkce(m.druhAkce, i);
  // The button's kind decides, not its label, so a reworded label changes nothing here. A disabled
  // connect action keeps its `idAkce` but is not filled.
  r.primarni = !r.zakazano && m.druhAkce == DruhTlacitka::Pripojit;
  // The id 0 means no watch button, and the tile reads it that way when it divides its button
  // band.
  r.idSledovat = r.primarni ? idy::SledovatStroj(i) : 0;
  r.zvyrazneno = m.skupina == VRelaci;
  r.idRadku = idy::KartaStroje(i);
  return r;
}

float kresliPrepinacZobrazeni(Snimek& k, float vpravo, float nahore, bool dlazdice) {
  // Each segment is its text plus 26. With texts of 36 and 48 the segments are 62 and 74 wide, and
  // 8 more for the frame puts the left edge 144 units from `vpravo`.
  const float wS = sirkaTextu(k, "Seznam", slot::Text12) + 26, wD = sirkaTextu(k, "Dlaždice", slot::Text12) + 26;
  const float l = vpravo - wS - wD - 8;
  const platno::Obd ram{l, nahore, vpravo, nahore + 30};
  k.p.vyplnObd(ram, 8, rgb(Pozadi));
  k.p.obrysObd(ram, 8, 1, rgb(Cara));
  const struct {
    std::string_view text;
    Obdelnik o;
    int id;
    bool vybrano;
  } segmenty[] = {
      {"Seznam", {l + 4, nahore + 3, l + 4 + wS, nahore + 27}, idy::DlazdiceVypnout, !dlazdice},
      {"Dlaždice", {l + 4 + wS, nahore + 3, vpravo - 4, nahore + 27}, idy::DlazdiceZapnout, dlazdice},
  };
  for (const auto& s : segmenty) {
    if (s.vybrano) k.p.vyplnObd(obd(s.o), 6, rgb(Karta));
    kresliText(k, s.text, slot::Text12, s.o, s.vybrano ? Popredi : Tlumeny, platno::Zarovnani::NaStred);
    // The selected segment is registered too; the two ids set a definite view rather than toggle,
    // so clicking it again asks for the same view.
    k.z.zaregistruj(s.id, s.o);
  }
  return l;
}

float kresliPrepinacSkupin(Snimek& k, float vpravo, float nahore, bool skupiny) {
  // Measured from one fixed wording, whatever the current state, so neither the switch nor
  // anything placed by the returned left edge shifts on a click.
  const float w = sirkaTextu(k, "Skupiny: Vypnuto", slot::Text12) + 26;
  const Obdelnik o{vpravo - w, nahore, vpravo, nahore + 30};
  k.p.vyplnObd(obd(o), 8, rgb(skupiny ? Panel : Pozadi));
  k.p.obrysObd(obd(o), 8, 1, rgb(k.najeto() == idy::PrepnoutSkupiny ? Modra : Cara));
  kresliText(k, fmt::format("Skupiny: {}", skupiny ? "Zapnuto" : "Vypnuto"), slot::Text12, o,
             skupiny ? Popredi : Tlumeny, platno::Zarovnani::NaStred);
  k.z.zaregistruj(idy::PrepnoutSkupiny, o);
  return o.vlevo;
}

void kresliSeznamStroju(Snimek& k, float x, float y, float w, std::string_view otevrena, const SeznamSkupin& skupiny,
                        int vyhovuje, VyslovnaMista mista) {
  StavKresleni& s = k.s;
  const float sirkaOkna = s.sirkaObsahu;
  const bool jedna = !otevrena.empty(), siroke = sirkaOkna >= 1280;
  // Has to agree with `sloupceStroju`: from 1280 up, only an administrator with no group opened
  // and less than 1360 goes without the version.
  const bool verze = sirkaOkna >= 1360 || !s.spravce || jedna;
  // An opened group has no technician column and leaves the flag as the last ungrouped paint set
  // it.
  if (!jedna) s.sloupecTechniku = siroke && s.spravce;
  const auto sloupce = sloupceStroju(sirkaOkna, s.spravce, jedna);
  // Explicit places bypass `strojeStranky`, so the stored page stays as the user left it.
  const StrojeStranky st = mista ? StrojeStranky{platnaMista(*mista, s.pocetStroju, RadkuSeznamuNaStranku), {}}
                                 : strojeStranky(s, otevrena, skupiny, vyhovuje, RadkuSeznamuNaStranku);
  std::vector<BunkaTabulky> bunky;
  std::vector<RadekTabulky> radky;
  for (const int i : st.mista) {
    std::array<RadekKarty, 8> b{};
    s.kresleniRadkyKartyStroje(i, jedna, siroke, s.spravce, verze, b);
    // The cells of all rows go into one flat vector, so each row must add exactly as many as there
    // are columns; the rest of the eight is dropped. The widest set has seven.
    bunky.insert(bunky.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(sloupce.size()));
    radky.push_back(radekAkceStroje(s, i));
  }
  // Drawn at y without the band, which leaves the scroll offset of the paged list untouched.
  if (mista) {
    kresliTabulku(k, x, y, w, sloupce, bunky, radky);
    return;
  }
  // The least height, 88, is the table's header of 40 and one row of 48. The returned height is
  // the band's when the list scrolls and the table's when it fits, so the pager follows either.
  const float vyska = posouvej(k, x, y, w, viditelnaVyska(s, y, 88), vyskaTabulky(static_cast<int>(radky.size())),
                               [&](float nahore) { kresliTabulku(k, x, nahore, w, sloupce, bunky, radky); });
  strankovani(k, x, y + vyska + 8, w, vyhovuje, st.stranka);
}

void kresliDlazdiceStroju(Snimek& k, float x, float y, float w, std::string_view otevrena, const SeznamSkupin& skupiny,
                          int vyhovuje, VyslovnaMista mista) {
  StavKresleni& s = k.s;
  // A column needs at least 262 units and a gap of 14. Adding 14 to the width accounts for the
  // last column having no gap: 972 gives 986 / 276, so 3 columns, which then stretch to about
  // 314.7 each.
  const int sloupcu = std::max(1, static_cast<int>(std::floor((w + 14) / 276)));
  const float t = (w - 14.0f * static_cast<float>(sloupcu - 1)) / static_cast<float>(sloupcu);
  const float viditelna = viditelnaVyska(s, y, 140);
  StrojeStranky st;
  if (mista) {
    // Explicit tiles cannot scroll, so only whole visible rows are filled: 150 units give 164 /
    // 154, one row, hence 3 tiles in 3 columns. At least one row is kept however low the window
    // is.
    const int radku = std::max(1, static_cast<int>(std::floor((viditelna + 14) / 154)));
    st.mista = platnaMista(*mista, s.pocetStroju, std::min(DlazdicNaStranku, sloupcu * radku));
  } else {
    st = strojeStranky(s, otevrena, skupiny, vyhovuje, DlazdicNaStranku);
  }
  // Rounds up, so a partly filled last row counts: 4 tiles in 3 columns make 2 rows and a height
  // of 294. No tiles give a height of 0 rather than a negative gap.
  const int n = static_cast<int>(st.mista.size()), radku = (n + sloupcu - 1) / sloupcu;
  const float obsah = radku > 0 ? 140.0f * static_cast<float>(radku) + 14.0f * static_cast<float>(radku - 1) : 0;
  // Takes its top as a parameter because the scrolling band passes a shifted one. Rows are 154
  // apart, the tile and its gap.
  const auto kresli = [&](float nahore) {
    for (int j = 0; j < n; ++j)
      kresliDlazdiciStroje(k, st.mista[static_cast<std::size_t>(j)], x + static_cast<float>(j % sloupcu) * (t + 14),
                           nahore + static_cast<float>(j / sloupcu) * 154, t);
  };
  if (mista) {
    kresli(y);
    return;
  }
  const float vyska = posouvej(k, x, y, w, viditelna, obsah, kresli);
  strankovani(k, x, y + vyska + 8, w, vyhovuje, st.stranka);
}

void kresliSeznamPoSkupinach(Snimek& k, float x, float y, float w, const SeznamSkupin& skupiny, VyslovnaMista mista) {
  StavKresleni& s = k.s;
  // Unlike the flat table, this one ignores the window width when it decides on the technician
  // column.
  s.sloupecTechniku = s.spravce;
  static constexpr SloupecTabulky sTechniky[] = {
      {"Skupina", .42f}, {"Strojů", .14f}, {"Stav", .30f}, {"Technici", .14f}};
  static constexpr SloupecTabulky bezTechniku[] = {{"Skupina", .48f}, {"Strojů", .16f}, {"Stav", .36f}};
  const std::span<const SloupecTabulky> sloupce = s.spravce ? std::span<const SloupecTabulky>(sTechniky) : bezTechniku;
  const std::vector<int> m = mistaSkupin(skupiny, mista);
  // Texts the cells point into, sized once so they stay put.
  std::vector<SouhrnSkupiny> souhrny(m.size());
  // The cells keep views into these strings and into the summaries, so neither vector may grow or
  // be destroyed before the table is drawn.
  std::vector<std::string> pocty(m.size());
  std::vector<BunkaTabulky> bunky;
  std::vector<RadekTabulky> radky;
  for (std::size_t j = 0; j < m.size(); ++j) {
    const std::string_view nazev = skupiny[m[j]];
    souhrny[j] = s.shrnSkupinu(nazev, skupiny);
    pocty[j] = fmt::format("{}", souhrny[j].stroju);
    bunky.push_back({.text = nazev, .druh = 0});
    bunky.push_back({.text = pocty[j], .druh = 1});
    bunky.push_back({.text = souhrny[j].souhrn.pohled(), .druh = 8});
    // Added under the same condition that chose `sloupce`, so a row has four cells with four
    // columns and three with three.
    if (s.spravce) bunky.push_back({.text = souhrny[j].technici, .druh = 7});
    // The whole row acts as the button for its group. The id comes from the group's place m[j],
    // not from the row j, so explicit places in another order still open the right group.
    radky.push_back({.idAkce = idy::idSkupiny(m[j]), .zvyrazneno = souhrny[j].vRelaci, .celyRadek = true});
  }
  kresliTabulku(k, x, y, w, sloupce, bunky, radky);
}

void kresliDlazdice(Snimek& k, float x, float y, float w, const SeznamSkupin& skupiny, VyslovnaMista mista) {
  // As with the machine tiles, but a card needs at least 265 units plus the gap of 14.
  const int sloupcu = std::max(1, static_cast<int>(std::floor((w + 14) / 279)));
  const float c = (w - 14.0f * static_cast<float>(sloupcu - 1)) / static_cast<float>(sloupcu);
  const std::vector<int> m = mistaSkupin(skupiny, mista);
  for (std::size_t j = 0; j < m.size(); ++j) {
    const float l = x + static_cast<float>(static_cast<int>(j) % sloupcu) * (c + 14);
    // Cards are 147 high with a gap of 14, hence the step of 161. With 3 columns, j = 4 lands in
    // the second column of the second row.
    const float t = y + static_cast<float>(static_cast<int>(j) / sloupcu) * 161;
    const std::string_view nazev = skupiny[m[j]];
    kresliKartuSkupiny(k, nazev, k.s.shrnSkupinu(nazev, skupiny), idy::idSkupiny(m[j]), {l, t, l + c, t + 147});
  }
}

}  // namespace okno
