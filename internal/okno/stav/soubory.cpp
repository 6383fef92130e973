/*
 * Holds the state behind a file manager with two panes: it turns a tab-separated listing into rows
 * and keeps selection, scrolling, menu, question, rename and drag-and-drop state.
 * VypisPanelu::rozeber builds a listing under a memory budget, and kresleniSouboryPanel moves it
 * into a pane. Input handlers then receive a numeric id, which radekZId turns into a pane and a
 * row of that listing. Scrollbar and file drags are each a start, move and release sequence
 * sharing fields in `soubory`. After a drop, kresleniSouboryPust gives a count and
 * kresleniSouboryTazena the names one by one.
 */
#include <algorithm>
#include <new>

#include "okno/stav/stav.hpp"
#include "okno/stav/vnitrni.hpp"

namespace okno {

namespace {
constexpr std::size_t JednotekJmena = 255, JednotekVelikosti = 15, JednotekData = 23;
// Row ids run from 3101 to 5100, 1000 for each of the two panes, and the scrollbar ids start right
// after at 5101. Changing RadkuNaPanel or the first id moves that end, so the scrollbar ids must
// move with it.
constexpr int PrvniRadekSouboru = 3101, RadkuNaPanel = 1000;
constexpr int PosuvnikLevy = 5101, PosuvnikPravy = 5102;
// kresleniSouboryPust and kresleniSouboryTazena must share this limit, or the count would not
// match the names that can be fetched.
constexpr int MaxTazenych = 1000;
constexpr float PrahTahuNaDruhou = 36;  // 6 units, squared

// A name on disk longer than this is longer than any file system's (255 UTF-16 units of 3 bytes):
// it is not kept beside the shown one.
constexpr std::size_t NejdelsiJmenoNaDisku = 3 * JednotekJmena;

// Takes the text up to the next TAB off the front of `zbytek`.
std::string_view vezmiPole(std::string_view& zbytek) {
  const auto tab = zbytek.find('\t');
  const std::string_view pole = zbytek.substr(0, tab);
  // Without a TAB the rest becomes empty, so a line with missing fields yields empty ones instead
  // of failing.
  zbytek = tab == std::string_view::npos ? std::string_view{} : zbytek.substr(tab + 1);
  return pole;
}

// The name on disk from the listing's name field: "\\", "\t", "\n" and "\r" back to their bytes;
// another backslash stays as it is. `misto` holds the result when the field has escapes.
std::string_view jmenoZPole(std::string_view pole, std::string& misto) {
  // The result points either into `pole` or into `misto`, so both must outlive it.
  if (pole.find('\\') == std::string_view::npos) return pole;
  misto.clear();
  for (std::size_t i = 0; i < pole.size(); ++i) {
    char c = pole[i];
    // A backslash at the very end has no partner and is copied as it is.
    if (c == '\\' && i + 1 < pole.size()) {
      const char d = pole[i + 1];
      const char z = d == 't' ? '\t' : d == 'n' ? '\n' : d == 'r' ? '\r' : d == '\\' ? '\\' : 0;
      // Skips the letter just decoded, so in an escaped backslash followed by `t` the second
      // backslash cannot start a new escape.
      if (z != 0) c = z, ++i;
    }
    misto.push_back(c);
  }
  return misto;
}

// The name as painted: TAB, CR and LF become blanks (the rest is the text field's cut).
std::string_view ukazaneJmeno(std::string_view jmeno, std::string& misto) {
  if (jmeno.find_first_of("\t\r\n") == std::string_view::npos) return jmeno;
  misto.assign(jmeno);
  std::replace_if(
      misto.begin(), misto.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return misto;
}
}  // namespace

// Makes room for `n` more bytes in texty_ without changing its size. With 3500 bytes used of 4096
// and n = 765, the need is 4265, so the block doubles to 8192 if `rozpocet` allows. False means
// the budget is too small, and nothing has changed.
bool VypisPanelu::mistoNa(std::size_t n, std::size_t rozpocet) {
  const std::size_t pred = texty_.size();
  if (pred + n <= texty_.capacity()) return true;
  // Grown by hand, so the block never holds more than the budget.
  const std::size_t nova = std::min(rozpocet, std::max({2 * texty_.capacity(), pred + n, std::size_t{4096}}));
  if (pred + n > nova) return false;
  texty_.reserve(nova);
  return true;
}

// Appends `s`, cut to `jednotek` UTF-16 units, and reports where it lies. The place is an offset,
// not a pointer, because a later append may move the block. On failure `od` and `delka` keep their
// values.
bool VypisPanelu::pridejText(std::string_view s, std::size_t jednotek, std::size_t rozpocet, std::uint32_t& od,
                             std::size_t& delka) {
  // One UTF-16 unit needs at most 3 bytes in UTF-8, so 255 units reserve 765 bytes. The space is
  // taken in full first and trimmed to the written length afterwards.
  const std::size_t nejvic = 3 * jednotek;
  const std::size_t pred = texty_.size();
  if (!mistoNa(nejvic, rozpocet)) return false;
  texty_.resize(pred + nejvic);
  delka = zaklad::kopirujJednotky(s, jednotek, texty_.data() + pred);
  texty_.resize(pred + delka);
  od = static_cast<std::uint32_t>(pred);
  return true;
}

// Parses the listing into rows of a type letter, name, size and date separated by TABs. `celkem`
// caps rows and texts together; when it runs out, the rows read so far are kept.
VypisPanelu VypisPanelu::rozeber(std::string_view text, std::size_t celkem) {
  text = text.substr(0, text.find('\0'));  // the text ends at its terminator, as sent
  VypisPanelu v;
  // One row per line, never more than a pane holds nor than the budget can carry.
  const std::size_t radku = std::min({static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1,
                                      static_cast<std::size_t>(MaxRadkuVypisu), celkem / sizeof(PolozkaPanelu)});
  try {
    v.radky_.reserve(radku);
    // The row table is paid for first, and the texts may use only what is left. The inner min
    // keeps the unsigned subtraction from wrapping below zero.
    const std::size_t rozpocet = celkem - std::min(celkem, v.radky_.capacity() * sizeof(PolozkaPanelu));
    std::string_view zbytek = text;
    // Two buffers are needed: `naDisku` may point into the first while the shown name is being
    // built in the second.
    std::string naDiskuMisto, ukazaneMisto;
    while (!zbytek.empty() && v.radky_.size() < radku) {
      std::string_view radek = vezmiRadek(zbytek);
      const bool slozka = !radek.empty() && radek[0] == 'a';
      if (radek.size() >= 2 && radek[1] == '\t') radek.remove_prefix(2);
      const std::string_view naDisku = jmenoZPole(vezmiPole(radek), naDiskuMisto);
      const std::string_view velikost = vezmiPole(radek);
      const std::string_view datum = vezmiPole(radek);
      // The parent folder becomes a flag, not a row, so it takes no row number and cannot be
      // selected or dragged.
      if (slozka && naDisku == "..") {
        v.maRodice_ = true;
        continue;
      }
      PolozkaPanelu p{.slozka = slozka};
      std::size_t d1 = 0, d2 = 0, d3 = 0;
      if (!v.pridejText(ukazaneJmeno(naDisku, ukazaneMisto), JednotekJmena, rozpocet, p.jmenoOd, d1) ||
          !v.pridejText(velikost, JednotekVelikosti, rozpocet, p.velikostOd, d2) ||
          !v.pridejText(datum, JednotekData, rozpocet, p.datumOd, d3))
        break;  // the budget is spent: the rest of the listing is dropped
      // The narrow types suffice because of the unit limits: a name takes at most 765 bytes, a
      // size 45 and a date 69.
      p.jmenoDelka = static_cast<std::uint16_t>(d1);
      p.velikostDelka = static_cast<std::uint8_t>(d2);
      p.datumDelka = static_cast<std::uint8_t>(d3);
      // By default both names share the same bytes. A second copy is stored only when the shown
      // name differs, for example after cutting or after a TAB became a blank.
      p.naDiskuOd = p.jmenoOd;
      p.naDiskuDelka = p.jmenoDelka;
      if (naDisku != v.text(p.jmenoOd, d1) && naDisku.size() <= NejdelsiJmenoNaDisku) {
        // Stopping before push_back drops the whole row, so no row is listed without its real
        // name.
        if (!v.mistoNa(naDisku.size(), rozpocet)) break;
        p.naDiskuOd = static_cast<std::uint32_t>(v.texty_.size());
        p.naDiskuDelka = static_cast<std::uint16_t>(naDisku.size());
        v.texty_.insert(v.texty_.end(), naDisku.begin(), naDisku.end());
      }
      // Never reallocates, since the loop stops at the `radku` rows reserved above.
      v.radky_.push_back(p);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory gives an empty listing, but a parent entry already seen is still reported.
    const bool rodic = v.maRodice_;
    v = VypisPanelu{};
    v.maRodice_ = rodic;
  }
  return v;
}

namespace {
bool jePanel(int p) { return p == 0 || p == 1; }
}  // namespace

void StavKresleni::kresleniSouboryOtevri(MoznyText relace) {
  soubory.relace.nastav(relace.value_or(""));
  soubory.aktivni = 0;
}

// Replaces a pane's whole content. Selection lives in the rows, so it goes with the old listing,
// and scrolling returns to the top because the old position means nothing for the new rows. Name
// views taken from the old listing must not be used afterwards.
void StavKresleni::kresleniSouboryPanel(int panel, MoznyText cesta, VypisPanelu vypis, MoznyText hlaska) {
  if (!jePanel(panel)) return;
  PanelSouboru& p = panely[panel];
  p.cesta.nastav(cesta.value_or(""));
  p.hlaska.nastav(hlaska.value_or(""));
  p.posun = 0;
  p.prvniViditelny = 0;
  p.vypis = std::move(vypis);
}

void StavKresleni::kresleniSouboryVolno(int panel, MoznyText t) {
  if (jePanel(panel)) panely[panel].volno.nastav(t.value_or(""));
}

void StavKresleni::kresleniSouboryMisto(int panel, int misto) {
  if (jePanel(panel)) panely[panel].misto = misto;
}

void StavKresleni::kresleniPrenos(MoznyText soubor, MoznyText detail, int promile) {
  soubory.prenosSoubor.nastav(soubor.value_or(""));
  soubory.prenosDetail.nastav(detail.value_or(""));
  // Any negative value is stored as -1 and anything above 1000 as 1000, so -7 becomes -1 and 1200
  // becomes 1000.
  soubory.prenosPromile = promile < 0 ? -1 : std::min(promile, 1000);
}

void StavKresleni::kresleniStavPrenosu(int stav, bool navazatelny) {
  // A state outside 0 to 5 is stored as 0.
  soubory.prenosStav = stav >= 0 && stav <= 5 ? stav : 0;
  soubory.prenosNavazatelny = navazatelny;
}

void StavKresleni::kresleniSouboryOtevriOtazku(MoznyText titulek, MoznyText text, MoznyText a, MoznyText b, MoznyText c,
                                               bool nabidnoutNeptat) {
  OtazkaSouboru& o = soubory.otazka;
  soubory.nabidka = false;
  o.titulek.nastav(titulek.value_or(""));
  o.text.nastav(text.value_or(""));
  o.tlacitka[0].nastav(a.value_or(""));
  o.tlacitka[1].nastav(b.value_or(""));
  o.tlacitka[2].nastav(c.value_or(""));
  o.nabidnoutNeptat = nabidnoutNeptat;
  o.odAplikace = true;
  // Cleared for each new question, so a choice made in an earlier one does not carry over.
  o.neptat = false;
  o.otevrena = true;
}

void StavKresleni::kresleniSouboryOtazkaMazani() {
  soubory.otazka.odAplikace = false;
  soubory.otazka.neptat = false;
  soubory.otazka.otevrena = true;
}

// Adds the offset to the first visible row: 40 and 3 give row 43. The sum is not checked against
// the listing; kresleniSouboryPolozka does that.
int StavKresleni::kresleniSouboryRadek(int panel, int posun) const {
  return jePanel(panel) ? panely[panel].prvniViditelny + posun : -1;
}

// On false, `jmeno` and `slozka` are left untouched. The name is the one on disk, not the painted
// one.
bool StavKresleni::kresleniSouboryPolozka(int panel, int radek, std::string_view& jmeno, bool& slozka) const {
  if (!jePanel(panel) || radek < 0 || static_cast<std::size_t>(radek) >= panely[panel].vypis.pocet()) return false;
  jmeno = panely[panel].vypis.jmenoNaDisku(radek);
  slozka = panely[panel].vypis.radek(radek).slozka;
  return true;
}

// With `ctrl` the row is toggled and the others stay; without it the row becomes the pane's only
// selected one. A click on a folder or past the end leaves the selection alone.
void StavKresleni::kresleniSouboryKlik(int panel, int radek, bool ctrl) {
  if (!jePanel(panel) || radek < 0) return;
  VypisPanelu& v = panely[panel].vypis;
  if (static_cast<std::size_t>(radek) >= v.pocet() || v.radek(radek).slozka) return;
  if (ctrl) {
    v.radek(radek).vybrano = !v.radek(radek).vybrano;
    return;
  }
  kresleniSouboryZrusVyber(panel);
  v.radek(radek).vybrano = true;
}

void StavKresleni::kresleniSouboryZrusVyber(int panel) {
  if (!jePanel(panel)) return;
  VypisPanelu& v = panely[panel].vypis;
  for (std::size_t i = 0; i < v.pocet(); ++i) v.radek(i).vybrano = false;
}

void StavKresleni::kresleniSouboryRazeni(int panel, bool podleData) {
  if (jePanel(panel)) panely[panel].podleData = podleData;
}

// Returns the path up to the end of the given segment: with an end offset of 5, "/home/jan" gives
// "/home". The path can be replaced separately from the stored offsets, so an offset is checked
// against the current text before the cut.
std::optional<std::string_view> StavKresleni::kresleniSouboryCestaDo(int panel, int segment) const {
  if (!jePanel(panel) || segment < 0 || segment >= 16) return std::nullopt;
  const std::string_view cesta = panely[panel].cesta.pohled();
  const int konec = panely[panel].koncSegmentu[segment];
  if (konec <= 0 || static_cast<std::size_t>(konec) > cesta.size()) return std::nullopt;
  if (static_cast<std::size_t>(konec) < cesta.size() && (static_cast<std::uint8_t>(cesta[konec]) & 0xC0) == 0x80)
    return std::nullopt;  // inside a character
  return cesta.substr(0, konec);
}

// Collects selected files of the active pane in listing order. The views refer to the listing's
// text, so use them before the listing is replaced.
std::vector<std::string_view> StavKresleni::kresleniSouboryVybrane(bool naDisku) const {
  std::vector<std::string_view> jmena;
  const VypisPanelu& v = panely[soubory.aktivni].vypis;
  for (std::size_t i = 0; i < v.pocet(); ++i)
    if (v.radek(i).vybrano && !v.radek(i).slozka) jmena.push_back(naDisku ? v.jmenoNaDisku(i) : v.jmeno(i));
  return jmena;
}

// Undoes the id numbering: 4108 - 3101 = 1007 is pane 1, offset 7, and with first visible row 20
// that is row 27. Other ids give pane -1. The row may lie past the end of the listing, so callers
// must check it.
std::pair<int, int> StavKresleni::radekZId(int id) const {
  const int o = id - PrvniRadekSouboru;
  if (o < 0 || o >= 2 * RadkuNaPanel) return {-1, 0};
  const int panel = o / RadkuNaPanel;
  return {panel, panely[panel].prvniViditelny + o % RadkuNaPanel};
}

// Opens the menu over a file row, and closes it for a folder, an empty place or an id outside the
// rows. Only in that last case can the result be false, namely when no menu was open.
bool StavKresleni::kresleniSouboryNabidka(float x, float y, int id) {
  const auto [panel, radek] = radekZId(id);
  if (panel < 0) {
    const bool byla = soubory.nabidka;
    soubory.nabidka = false;
    return byla;
  }
  VypisPanelu& v = panely[panel].vypis;
  if (radek < 0 || static_cast<std::size_t>(radek) >= v.pocet() || v.radek(radek).slozka) {
    soubory.nabidka = false;
    return true;
  }
  soubory.aktivni = panel;
  // A row already selected keeps the whole selection, so the menu can act on several files; an
  // unselected one replaces it.
  if (!v.radek(radek).vybrano) kresleniSouboryKlik(panel, radek, false);
  soubory.nabidka = true;
  soubory.nabidkaX = navrhX(x);
  soubory.nabidkaY = navrhY(y);
  soubory.otazka.otevrena = false;
  return true;
}

// Starts only when exactly one file is selected in the active pane. The pane, row and both names
// are recorded, because the selection may change before the rename ends.
std::optional<std::string_view> StavKresleni::kresleniSouboryZacniPrejmenovani() {
  const VypisPanelu& v = panely[soubory.aktivni].vypis;
  int vybrany = -1, vybranych = 0;
  for (std::size_t i = 0; i < v.pocet(); ++i)
    if (v.radek(i).vybrano) {
      vybrany = static_cast<int>(i);
      ++vybranych;
    }
  if (vybranych != 1 || v.radek(vybrany).slozka) return std::nullopt;
  soubory.prejmenovaniPanel = soubory.aktivni;
  soubory.prejmenovaniRadek = vybrany;
  soubory.puvodniJmeno.nastav(v.jmeno(vybrany));
  soubory.puvodniNaDisku.assign(v.jmenoNaDisku(vybrany));
  return soubory.puvodniJmeno.pohled();
}

// The thumb takes the same share of the track as the visible part takes of the content: 500 of
// 2000 on a track of 400 gives 100. It is at least 24 long but never longer than the track.
// `panel` must be 0 or 1, as it is not checked here.
float StavKresleni::kresleniPalecPosuvniku(int panel) const {
  const PanelSouboru& p = panely[panel];
  const float draha = p.drahaDole - p.drahaNahore;
  const float obsah = static_cast<float>(p.vypis.pocet()) * VyskaRadkuSouboru;
  if (p.vyskaViditelna >= obsah || obsah <= 0) return draha;
  return std::min(draha, std::max(24.0f, p.vyskaViditelna * draha / obsah));
}

bool StavKresleni::kresleniSouboryZacniPosuvnik(float, float y, int id) {
  if (id != PosuvnikLevy && id != PosuvnikPravy) return false;
  const int panel = id - PosuvnikLevy;
  PanelSouboru& p = panely[panel];
  const float palec = kresleniPalecPosuvniku(panel);
  const float volno = p.drahaDole - p.drahaNahore - palec;
  const float yd = navrhY(y);
  const float max = std::max(0.0f, p.maxPosun);
  // Centres the thumb on the pointer. With a track from 0 to 400, a thumb of 100, y = 200 and a
  // scroll range of 900, the result is (200 - 50) / 300 * 900 = 450.
  if (volno > 0) p.posun = std::clamp((yd - p.drahaNahore - palec / 2) / volno * max, 0.0f, max);
  soubory.posuvnik = true;
  soubory.posuvnikPanel = panel;
  soubory.posuvnikY = yd;
  soubory.posuvnikPosun = p.posun;
  return true;
}

bool StavKresleni::kresleniSouboryPosuvnik(float, float y) {
  if (!soubory.posuvnik) return false;
  PanelSouboru& p = panely[soubory.posuvnikPanel];
  const float volno = p.drahaDole - p.drahaNahore - kresleniPalecPosuvniku(soubory.posuvnikPanel);
  if (volno <= 0) return false;
  const float max = std::max(0.0f, p.maxPosun);
  // Measured from the press, not from the previous move, so clamping at an end adds no drift. With
  // 300 free and a range of 900, moving 30 down scrolls by 90.
  const float novy = std::clamp((navrhY(y) - soubory.posuvnikY) / volno * max + soubory.posuvnikPosun, 0.0f, max);
  const bool zmena = novy != p.posun;
  p.posun = novy;
  return zmena;
}

bool StavKresleni::kresleniSouboryPustPosuvnik() {
  const bool byl = soubory.posuvnik;
  soubory.posuvnik = false;
  return byl;
}

bool StavKresleni::kresleniSouboryZacniTah(float x, float y, int id) {
  // Cleared before the checks, so a press that starts no drag also ends the previous one.
  soubory.tahCeka = soubory.tahPohyb = false;
  const auto [panel, radek] = radekZId(id);
  if (panel < 0 || radek < 0) return false;
  const VypisPanelu& v = panely[panel].vypis;
  if (static_cast<std::size_t>(radek) >= v.pocet() || v.radek(radek).slozka) return false;
  soubory.tahCeka = true;
  soubory.tahPanel = panel;
  soubory.tahRadek = radek;
  soubory.tahX = soubory.tahAktualniX = navrhX(x);
  soubory.tahY = soubory.tahAktualniY = navrhY(y);
  return true;
}

bool StavKresleni::kresleniSouboryTah(float x, float y) {
  if (!soubory.tahCeka) return false;
  soubory.tahAktualniX = navrhX(x);
  soubory.tahAktualniY = navrhY(y);
  const float dx = soubory.tahAktualniX - soubory.tahX, dy = soubory.tahAktualniY - soubory.tahY;
  // Small movements still count as a click: 4 and 4 give 32, below 36, while 4 and 5 give 41 and
  // start the drag. Once set, the flag stays even if the pointer returns.
  if (dx * dx + dy * dy >= PrahTahuNaDruhou) soubory.tahPohyb = true;
  return soubory.tahPohyb;
}

// No value means no valid target: no drag, a point outside both lists, or the source pane itself.
// Otherwise it is a folder's name, or an empty view for the pane's current folder. The point comes
// from the last stored drag position, so `id` must belong to that same point.
std::optional<std::string_view> StavKresleni::kresleniSouboryCilTahu(int id, bool naDisku) const {
  const float x = soubory.tahAktualniX, y = soubory.tahAktualniY;
  const int cil = panely[0].seznam.obsahuje(x, y) ? 0 : panely[1].seznam.obsahuje(x, y) ? 1 : -1;
  if (!soubory.tahCeka || cil < 0 || cil == soubory.tahPanel) return std::nullopt;
  const auto [panel, radek] = radekZId(id);
  const VypisPanelu& v = panely[cil].vypis;
  if (panel == cil && radek >= 0 && static_cast<std::size_t>(radek) < v.pocet() && v.radek(radek).slozka)
    return naDisku ? v.jmenoNaDisku(radek) : v.jmeno(radek);
  return std::string_view{};  // the other pane, no folder under the point: its current folder
}

// Returns how many files were dropped, or 0 with both outputs untouched. `tahCeka` stays set,
// since kresleniSouboryTazena needs it to hand out the names afterwards.
int StavKresleni::kresleniSouboryPust(float x, float y, int id, bool& zeStroje, std::string_view& cilovaSlozka) {
  if (!soubory.tahCeka || !soubory.tahPohyb) return 0;
  soubory.tahAktualniX = navrhX(x);
  soubory.tahAktualniY = navrhY(y);
  const auto cil = kresleniSouboryCilTahu(id, true);
  if (!cil) return 0;
  zeStroje = soubory.tahPanel == 1;
  cilovaSlozka = *cil;
  const VypisPanelu& v = panely[soubory.tahPanel].vypis;
  // Dragging an unselected row moves that file alone and ignores the selection.
  if (static_cast<std::size_t>(soubory.tahRadek) >= v.pocet() || !v.radek(soubory.tahRadek).vybrano) return 1;
  int n = 0;
  for (std::size_t i = 0; i < v.pocet() && n < MaxTazenych; ++i) n += v.radek(i).vybrano ? 1 : 0;
  return n;
}

std::optional<std::string_view> StavKresleni::kresleniSouboryTazena(int n, bool naDisku) const {
  const VypisPanelu& v = panely[soubory.tahPanel].vypis;
  const auto radek = static_cast<std::size_t>(soubory.tahRadek);
  if (!soubory.tahCeka || n < 0 || radek >= v.pocet()) return std::nullopt;
  const auto jmeno = [&](std::size_t i) { return naDisku ? v.jmenoNaDisku(i) : v.jmeno(i); };
  if (!v.radek(radek).vybrano) return n == 0 ? std::optional(jmeno(radek)) : std::nullopt;
  int k = 0;
  for (std::size_t i = 0; i < v.pocet() && k < MaxTazenych; ++i)
    if (v.radek(i).vybrano && k++ == n) return jmeno(i);
  return std::nullopt;
}

}  // namespace okno
