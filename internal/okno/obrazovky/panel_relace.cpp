/*
 * Paints the session bar and the picture area below it in a single pass. The exit buttons are
 * placed first, from the right edge, and set the limit B; the title and control mark follow from
 * the left. The right group's whole width is then measured and taken off, and the rest, F, is
 * spent by the time, the recording and the message in that order, each moving the shared cursor x.
 * The right group comes last, starting at x. The paint also leaves menu rows and the timer's
 * rectangle in StavKresleni, which kresleniObdelnikCasu later turns into pixels.
 */
#include "okno/obrazovky/panel_relace.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zalozky.hpp"
#include "okno/zasahy/akce.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

constexpr std::uint32_t Bila = 0xFFFFFF, Pozor = 0xF0913C;
using tmava::Modra, tmava::Cervena, tmava::TmaveCervena, tmava::NajetaCervena;
// The least width of a numbered monitor button is used both in measuring and in drawing, so the
// two agree.
constexpr float MinSirkaMonitoru = 28, Mezera = 8;

// The session the panel shows: the window's active tab or the detached window's own header.
struct Relace {
  std::string_view titulek = "Relace";
  bool sledovani = false, ukoncit = false, odejit = false;
  // Start in Unix seconds; below 1 no timer is drawn, which is also the case for the defaults.
  std::int64_t odKdy = 0;
};

// The title is a view into the state's own text, so the result serves only while that text stays
// unchanged.
Relace relace(const StavKresleni& s) {
  const bool v = s.kreslimVytrzene;
  const int aktivni = v ? s.aktivniVytrzena : s.aktivniZalozka;
  // The count is clamped to MaxZalozek before it bounds the index, so a larger count cannot lead
  // the lookup past that limit. A negative index means that no tab is active.
  const int pocet = std::clamp(v ? s.pocetVytrzenych : s.pocetZalozek, 0, MaxZalozek);
  if (aktivni >= 0 && aktivni < pocet) {
    const ZaznamZalozky& z = (v ? s.vytrzeneZalozky : s.zalozky)[aktivni];
    return {z.nazev.pohled(), z.sledovani, z.maUkoncit, z.maOdejit, z.odKdy};
  }
  // A detached window without an active tab falls back to its own header; the main window gets the
  // defaults instead.
  if (v && !s.vytrzenyTitulek.prazdny())
    return {s.vytrzenyTitulek.pohled(), s.vytrzeneSledovani, s.vytrzeneMuzeUkoncit, s.vytrzeneMuzeOdejit,
            s.vytrzeneOdKdy};
  return {};
}

float sirkaTextuPanelu(Snimek& k, std::string_view text, int s) { return k.p.zmer(text, format(s)); }

// The rows of a chip's menu, written only in the frame that draws the chip as the open anchor.
bool zacniNabidku(Snimek& k, int kotva) {
  if (k.s.kotvaNabidky != kotva) return false;
  // Starting again from zero makes each frame rewrite the rows instead of appending to those of
  // the last one.
  k.s.pocetPolozekNabidky = 0;
  return true;
}
// A non-empty reason is also what disables the row, so no row here is disabled without an
// explanation.
void radek(Snimek& k, std::string_view text, int id, bool zaskrtnuto = false, std::string_view duvod = {}) {
  k.s.kresleniPridejPolozkuNabidky(text, "", id, zaskrtnuto, !duvod.empty(), duvod);
}

// Full screen wins when both flags are set, in step with the ticks in the view menu.
std::string_view popisZobrazeni(const StavKresleni& s) {
  return s.celaObrazovka ? "Zobrazení: celá obrazovka"
         : s.roztazeno   ? "Zobrazení: roztažené"
                         : "Zobrazení: přizpůsobit";
}
// The position in these tables is the stored choice and also the argument of the menu ids, so
// reordering the words would change what a row selects.
constexpr std::array<std::string_view, 3> Kvality{"auto", "nízká", "vysoká"};
constexpr std::array<std::string_view, 3> Zvuky{"vypnutý", "zapnutý", "jen já"};
// A choice outside 0 to 2 shows the word at the nearer end instead of reading past the table.
std::string_view zVolby(const std::array<std::string_view, 3>& a, int i) { return a[std::clamp(i, 0, 2)]; }

// The recording indicator's text split: the first line and whether more lines follow.
struct TextNahravani {
  std::string_view prvni, zbytek;
  bool dalsi = false;
};
TextNahravani rozdelNahravani(std::string_view t) {
  TextNahravani n;
  const std::size_t konec = t.find('\n');
  n.prvni = t.substr(0, konec);
  // The line is cut after 95 characters, not bytes: i steps over whole UTF-8 characters and ends
  // as the byte offset of the cut, so no character is split.
  std::size_t znaku = 0, i = 0;
  while (i < n.prvni.size() && znaku < 95) zaklad::dalsiZnak(n.prvni, i), ++znaku;
  n.prvni = n.prvni.substr(0, i);
  if (konec != std::string_view::npos) {
    n.zbytek = t.substr(konec + 1);
    // Blank lines alone do not count as more: "a\n\n" leaves "\n" as the rest and dalsi false.
    n.dalsi = n.zbytek.find_first_not_of('\n') != std::string_view::npos;
  }
  return n;
}
// The running time a recording text ends with ("Nahrává se 12:04"): its last word when that starts
// with a digit and holds a colon.
std::string_view kratkyTvar(std::string_view radek) {
  // "Nahrává se 0:12" yields "0:12"; "Nahrává se" yields "se", which fails the digit test, so the
  // result is empty and the caller falls back to the dot.
  const std::size_t mezera = radek.rfind(' ');
  const std::string_view slovo = mezera == std::string_view::npos ? radek : radek.substr(mezera + 1);
  if (slovo.empty() || slovo[0] < '0' || slovo[0] > '9' || slovo.find(':') == std::string_view::npos) return {};
  return slovo;
}

// Running time in a place of fixed width: the tick repaints only this place, so nothing right of
// it may move when the text grows ("9s" to "10s", "59min 59s" to "1h"). `x` moves past it and `F`,
// the room left for the optional items, shrinks by it; `C` is kept for the recording.
void kresliCasRelace(Snimek& k, const Relace& r, float M, float C, std::uint32_t text, float& x, float& F) {
  StavKresleni& s = k.s;
  // A start in the future counts as 0 seconds, never as a negative time.
  const std::string cas = kresleniTrvani(std::max<std::int64_t>(0, s.kresleniTedUnix() - r.odKdy));
  // The place is as wide as "99h 59min 59s" even for "9s"; only a text wider than that sample
  // enlarges it.
  const float cw = std::max(sirkaTextuPanelu(k, cas, slot::Text12), sirkaTextuPanelu(k, "99h 59min 59s", slot::Text12));
  if (!cas.empty() && F - C >= cw + 12) {
    kresliText(k, cas, slot::Text12, {x, M - 13, x + cw + 1, M + 13}, text);
    // The detached window must not overwrite the place noted for the main window, the only one
    // kresleniObdelnikCasu describes.
    if (!s.kreslimVytrzene) {
      s.obdelnikCasu = {x, M - 13, x + cw + 4, M + 13};
      s.casNakreslen = true;
    }
    x += cw + 12;
    F -= cw + 12;
  }
}

// The recording indicator: its first line, or only its running time, or only the dot.
void kresliNahravani(Snimek& k, const TextNahravani& tn, float M, float B, std::uint32_t text, std::uint32_t tlumeny,
                     float& x, float& F) {
  StavKresleni& s = k.s;
  const float E = tn.dalsi ? 16 : 0;
  std::string_view ukazany = tn.prvni;
  float tw = sirkaTextuPanelu(k, ukazany, slot::Text12);
  // Besides the text, 18 units go to the dot, E to the warning sign and 12 to the gap after. At 6
  // units a character "Nahrává se 0:12" needs 120, "0:12" 54 and the dot alone 30, so with F at
  // 100 only the time is shown and at 40 only the dot.
  if (tw + 18 + E + 12 > F) {
    ukazany = kratkyTvar(tn.prvni);
    tw = sirkaTextuPanelu(k, ukazany, slot::Text12);
    if (ukazany.empty() || tw + 18 + E + 12 > F) ukazany = {}, tw = 0;
  }
  const float N = 18 + tw + E;
  if (F >= 12 + N && B >= x + N + 12) {
    const bool nahrava = s.nahravaniStav == 2;
    kresliText(k, nahrava ? "●" : "○", slot::Text12, {x, M - 13, x + 16, M + 13}, nahrava ? 0xEF4444 : tlumeny);
    kresliText(k, ukazany, slot::Text12, {x + 16, M - 13, x + N - E, M + 13}, nahrava ? text : tlumeny);
    const Obdelnik oblast{x, M - 13, x + N, M + 13};
    if (tn.dalsi) {
      kresliText(k, "⚠", slot::Text12, {x + N - 14, M - 13, x + N, M + 13}, Pozor);
      // With further lines the tooltip holds those, even when the first line itself was shortened.
      std::string dalsi;
      kresleniSpojRadky(tn.zbytek, 8, 192, dalsi);
      if (!s.kreslimVytrzene) k.z.pridejBublinu(oblast, dalsi);
    } else if (ukazany.size() != tn.prvni.size() && !s.kreslimVytrzene) {
      // The shown form is the first line, its last word or nothing, so a different size means that
      // something was left out.
      k.z.pridejBublinu(oblast, tn.prvni);
    }
    x += N + 12;
    F -= 12 + N;
  }
}

// The session's message with its warning sign, cut to the room left.
void kresliHlaskuRelace(Snimek& k, float M, float& x, float& F) {
  const StavKresleni& s = k.s;
  // Taking 20 off covers the gap of 12 added after the message: x moves by at most misto + 12, 8
  // less than the free space, so the right group still fits. Free space of 100 leaves 80 and shows
  // nothing; 101 leaves 81 and shows the message.
  F -= 20;
  const float misto = std::min(520.0f, F);
  if (misto > 80) {
    // Of the room, 22 units belong to the sign and the padding, so the text itself gets at most
    // 498.
    const std::string hlaska = zkratText(k.p, s.hlaskaRelace.pohled(), format(slot::Text12), misto - 22, 200);
    const float hw = sirkaTextuPanelu(k, hlaska, slot::Text12);
    kresliText(k, "⚠", slot::Text12, {x, M - 13, x + 18, M + 13}, Pozor);
    kresliText(k, hlaska, slot::Text12, {x + 20, M - 13, x + hw + 22, M + 13}, Pozor);
    if (!s.kreslimVytrzene) k.z.pridejBublinu({x, M - 13, x + hw + 22, M + 13}, s.hlaskaRelace.pohled());
    x += hw + 22 + 12;
  }
}

// The right group's widths, reserved before anything optional is placed.
struct PravaSkupina {
  int tlacitekMonitoru = 0;
  bool vseMonitory = false;
  std::string kvalita, zvuk;
  float monitor = 0, klavesnice = 0, zobrazeni = 0, cipKvality = 0, cipZvuku = 0, soubory = 0, akce = 0;
  // Seven items have six gaps between them; the gap added after the last one while drawing needs
  // no room.
  float celkem() const {
    return klavesnice + monitor + zobrazeni + cipKvality + cipZvuku + soubory + akce + 6 * Mezera;
  }
};

// The widths have to match what kresliPravouSkupinu draws, with the same labels, minimum widths
// and gaps. A change on one side only would make the reserved space wrong.
PravaSkupina pravaSkupina(Snimek& k) {
  const StavKresleni& s = k.s;
  PravaSkupina g;
  g.tlacitekMonitoru = idy::tlacitekMonitoru(s.pocetMonitoru);
  g.vseMonitory = s.pocetMonitoru >= 2;
  auto sirkaCipu = [&](std::string_view t) { return sirkaTextuPanelu(k, t, slot::Polotucne12) + 39; };
  auto sirkaSegmentu = [&](std::string_view t, float min) {
    return std::max(min, sirkaTextuPanelu(k, t, slot::Polotucne12) + 20);
  };
  // The 18 is the inset of 10 before the label and the 8 after it, as added when the group is
  // drawn.
  g.monitor = sirkaTextuPanelu(k, "MONITOR", slot::Popisek9) + 18;
  // A single digit 6 units wide gives 26, which the minimum raises to 28; with the gap each such
  // button takes 30.
  for (int i = 0; i < g.tlacitekMonitoru; ++i) g.monitor += sirkaSegmentu(std::to_string(i + 1), MinSirkaMonitoru) + 2;
  if (g.vseMonitory) g.monitor += sirkaSegmentu("Vše", 0) + 2;
  g.klavesnice = sirkaTextuPanelu(k, "KLÁVESNICE", slot::Popisek9) + 18 + sirkaSegmentu("moje", 0) + 2 +
                 sirkaSegmentu("vzdálená", 0) + 2;
  // The chips carry the current choice in their label, so the group's width changes with it.
  g.kvalita = fmt::format("Kvalita: {}", zVolby(Kvality, s.kvalitaRelace));
  g.zvuk = fmt::format("Zvuk: {}", zVolby(Zvuky, s.zvukRelace));
  g.zobrazeni = sirkaCipu(popisZobrazeni(s));
  g.cipKvality = sirkaCipu(g.kvalita);
  g.cipZvuku = sirkaCipu(g.zvuk);
  g.soubory = sirkaTextuPanelu(k, "Soubory ↗", slot::Polotucne12) + 24;
  g.akce = sirkaCipu("Akce");
  return g;
}

// The right group from `x` on: an item that does not fit left of `B` is left out and the next one is
// tried.
void kresliPravouSkupinu(Snimek& k, const PravaSkupina& g, float M, float B, float x) {
  StavKresleni& s = k.s;
  const int tlacitekMonitoru = g.tlacitekMonitoru;
  const bool vseMonitory = g.vseMonitory;
  const std::string &kvalita = g.kvalita, &zvuk = g.zvuk;
  const float monitor = g.monitor, klavesnice = g.klavesnice, zobrazeni = g.zobrazeni, cipKvality = g.cipKvality,
              cipZvuku = g.cipZvuku, soubory = g.soubory, akce = g.akce;
  // It reads x by reference and so measures from the end of the last item drawn. A skipped item
  // leaves x alone, which lets a narrower later one use the place.
  auto vejdeSe = [&](float sirkaPrvku) { return x + sirkaPrvku <= B; };
  auto ramecek = [&](float sirkaPrvku) {
    const platno::Obd o{x, M - 15, x + sirkaPrvku, M + 15};
    k.p.vyplnObd(o, 8, rgb(k.barva(0x070C14, 0xF2F6FB)));
    k.p.obrysObd(o, 8, 1, rgb(k.barva(0x141B26, 0xD8E2EE)));
  };
  if (vejdeSe(monitor)) {
    ramecek(monitor);
    float bx = kresliPopisSkupiny(k, x + 10, M, "monitor") + 8;
    // With one monitor or none the button counts as selected, whatever s.monitor holds.
    for (int i = 0; i < tlacitekMonitoru; ++i)
      bx = kresliSegment(k, bx, M, std::to_string(i + 1), i == s.monitor || s.pocetMonitoru <= 1, idy::Monitory(i),
                         MinSirkaMonitoru, Modra, Bila) +
           2;
    // "Vše" takes the id after the last numbered button, so its id depends on the count: with
    // three monitors it is idy::Monitory(3).
    if (vseMonitory)
      kresliSegment(k, bx, M, "Vše", s.monitor == VsechnyMonitory, idy::Monitory(tlacitekMonitoru), 0, Modra, Bila);
    x += monitor + Mezera;
  }
  if (vejdeSe(klavesnice)) {
    ramecek(klavesnice);
    float bx = kresliPopisSkupiny(k, x + 10, M, "klávesnice") + 8;
    bx = kresliSegment(k, bx, M, "moje", !s.klavesniceRelace, idy::KlavesniceMoje, 0, TmaveCervena, Cervena) + 2;
    kresliSegment(k, bx, M, "vzdálená", s.klavesniceRelace, idy::KlavesniceVzdalena, 0, Modra, Bila);
    x += klavesnice + Mezera;
  }
  if (vejdeSe(zobrazeni)) {
    x = kresliCip(k, x, M, popisZobrazeni(s), s.roztazeno || s.celaObrazovka, idy::CipZobrazeni) + Mezera;
    if (zacniNabidku(k, idy::CipZobrazeni)) {
      radek(k, "Přizpůsobit oknu", idy::Prizpusobit, !s.roztazeno && !s.celaObrazovka);
      radek(k, "Roztáhnout na celé okno", idy::Roztahnout, s.roztazeno && !s.celaObrazovka);
      radek(k, "Celá obrazovka", idy::CelaObrazovkaZNabidky, s.celaObrazovka);
    }
  }
  if (vejdeSe(cipKvality)) {
    x = kresliCip(k, x, M, kvalita, s.kvalitaRelace != 0, idy::CipKvality) + Mezera;
    if (zacniNabidku(k, idy::CipKvality))
      for (int i = 0; i < 3; ++i) radek(k, Kvality[i], idy::KvalitaRelace(i), s.kvalitaRelace == i);
  }
  if (vejdeSe(cipZvuku)) {
    // Index 2 ("jen já") is treated as the ordinary state: the chip is flagged for 0 and 1, and
    // the menu lists from 2 down.
    x = kresliCip(k, x, M, zvuk, s.zvukRelace != 2, idy::CipZvuku) + Mezera;
    if (zacniNabidku(k, idy::CipZvuku))
      for (int i = 2; i >= 0; --i) radek(k, Zvuky[i], idy::ZvukRelace(i), s.zvukRelace == i);
  }
  if (vejdeSe(soubory)) {
    kresliPlneTlacitko(k, idy::Soubory, {x, M - 15, x + soubory, M + 15}, "Soubory ↗", 0x18202D,
                       k.barva(0x0C121C, 0xF2F6FB), 0xC3CEDC);
    x += soubory + Mezera;
  }
  if (vejdeSe(akce)) {
    x = kresliCip(k, x, M, "Akce", false, idy::CipAkci) + Mezera;
    if (zacniNabidku(k, idy::CipAkci)) {
      radek(k, "Poslat Ctrl+Alt+Del", idy::CtrlAltDel);
      // While consent is pending the row carries id 0 and a reason, so recording can be neither
      // started again nor stopped from here.
      if (s.nahravaniStav == 1)
        radek(k, "Čeká se na souhlas zákazníka…", 0, false,
              "Zákazník dostal na svém počítači dotaz, jestli nahrávání povolí.");
      else radek(k, s.nahravaniStav == 2 ? "Zastavit nahrávání" : "Nahrávat obraz", idy::Nahravat);
      // Both wordings carry the same id; s.vytrzeno only picks the text.
      radek(k, s.vytrzeno ? "Vrátit do záložek" : "Vytrhnout do okna", idy::Vytrhnout);
      radek(k, "Nahlásit problém", 0, false, "Připravujeme.");
    }
  }
}

}  // namespace

float spodekPaneluRelace(const StavKresleni& s) { return (s.celaObrazovka ? 0 : VyskaPasuZalozek) + VyskaPaneluRelace; }

void kresliPanelRelace(Snimek& k, float w, float h) {
  StavKresleni& s = k.s;
  const float nahore = s.celaObrazovka ? 0 : VyskaPasuZalozek;
  // With a tab bar of 41 units the bottom edge L is 85 and the middle line M is 63; items are
  // placed around M.
  const float L = spodekPaneluRelace(s), M = nahore + 22;
  const std::uint32_t text = k.barva(0xF2F6FB, 0x0C1420), tlumeny = k.barva(0x6B7C92, 0x7C8CA0);
  k.p.vyplnObd({0, nahore, w, L}, 0, rgb(k.barva(0x090F18, 0xFFFFFF)));
  k.p.vyplnObd({0, L - 1, w, L}, 0, rgb(0x1A2230));
  // Cleared before the timer may be drawn, so a frame without one reports no rectangle. A detached
  // window's paint leaves the main window's flag as it was.
  if (!s.kreslimVytrzene) s.casNakreslen = false;
  const Relace r = relace(s);

  // End and leave at the right; everything else keeps left of B.
  float vpravo = w - 14;
  const float tlacitkoUkoncit = sirkaTextuPanelu(k, "Ukončit", slot::Polotucne12) + 24;
  if (r.ukoncit) {
    kresliPlneTlacitko(k, idy::UkoncitPodporu, {vpravo - tlacitkoUkoncit, M - 15, vpravo, M + 15}, "Ukončit",
                       TmaveCervena, NajetaCervena, Cervena);
    vpravo -= tlacitkoUkoncit + Mezera;
  }
  if (r.odejit) {
    const float bw = sirkaTextuPanelu(k, "Odejít", slot::Polotucne12) + 24;
    const Obdelnik o{vpravo - bw, M - 15, vpravo, M + 15};
    // Leave takes the red look only when it stands alone; next to the end button it is grey.
    if (r.ukoncit) kresliPlneTlacitko(k, idy::OdejitZRelace, o, "Odejít", 0x242426, 0x323234, 0xD0D0D2);
    else kresliPlneTlacitko(k, idy::OdejitZRelace, o, "Odejít", TmaveCervena, NajetaCervena, Cervena);
    vpravo = o.vlevo;
  }
  // Without exit buttons B is w − 26, the margin of 14 plus this gap of 12.
  const float B = vpravo - 12;

  // Title (one line in its 320 units) and the control mark.
  const std::string titulek = zkratText(k.p, r.titulek, format(slot::Polotucne13), 320, 128);
  kresliText(k, titulek, slot::Polotucne13, {14, nahore, 334, L}, text);
  // The cursor follows the measured title, not its full 320 units: "Stroj" at 6.5 a character ends
  // at 46.5, so the mark starts at 56.5.
  float x = 14 + sirkaTextuPanelu(k, titulek, slot::Polotucne13) + 10;
  const std::string_view znacka = r.sledovani ? "• jen sledujete" : "• ovládáte";
  kresliText(k, znacka, slot::Text12, {x, nahore, x + 160, L}, r.sledovani ? 0xE9C46A : tlumeny);
  x += sirkaTextuPanelu(k, znacka, slot::Text12) + 12;

  const PravaSkupina g = pravaSkupina(k);
  // F may be negative; then the optional items are all left out and the right group drops items by
  // its own check against B.
  float F = B - x - g.celkem();

  const bool nahravani = (s.nahravaniStav == 1 || s.nahravaniStav == 2) && !s.nahravaniText.prazdny();
  const TextNahravani tn = rozdelNahravani(s.nahravaniText.pohled());
  // The least the recording takes is a gap of 12 and the dot's 18, plus 16 for the warning sign.
  // The time is drawn first but must leave this much.
  const float C = !nahravani ? 0 : tn.dalsi ? 46 : 30;
  if (r.odKdy >= 1) kresliCasRelace(k, r, M, C, text, x, F);
  if (nahravani) kresliNahravani(k, tn, M, B, text, tlumeny, x, F);
  if (!s.hlaskaRelace.prazdny()) kresliHlaskuRelace(k, M, x, F);
  kresliPravouSkupinu(k, g, M, B, x);

  // The picture area.
  k.p.vyplnObd({0, L, w, h}, 0, rgb(0x05070A));
  // A negative value means no waiting, while 0 already shows the spinner. It is centred in the
  // picture area, not in the whole window.
  if (s.cekaniHodnota >= 0) kresliCekani(k, w / 2, (L + h) / 2, s.cekaniText.pohled(), s.cekaniHodnota);
}

std::optional<ObdelnikPixelu> kresleniObdelnikCasu(const StavKresleni& s) {
  if (!s.casNakreslen) return std::nullopt;
  const float m = s.kresleniMeritko();
  const Obdelnik& o = s.obdelnikCasu;
  // The cast drops the fraction, so the right and bottom edges get one pixel more to cover it. At
  // scale 1.5 and offset 10, a left edge of 128.5 gives 199.75, hence 199; a right edge of 210.5
  // gives 328.75, hence 329.
  auto px = [m](float v, float posun) { return static_cast<std::int32_t>(v * m + posun); };
  return ObdelnikPixelu{px(o.vlevo - 2, s.posunX), px(o.nahore - 2, s.posunY), px(o.vpravo + 2, s.posunX) + 1,
                        px(o.dole + 2, s.posunY) + 1};
}

}  // namespace okno
