/*
 * Turns wheel, keyboard, paste and pointer input into changes of the window state. Pointer
 * positions arrive in window pixels and are converted with the offset and scale to design units
 * before they are compared with rectangles and tab strips, which the painters fill in. The support
 * number is kept without gaps, while the invitation code may have empty boxes anywhere. A tab drag
 * runs through `kresleniZacniTahZalozky`, `kresleniTahZalozky` and `kresleniPustZalozku`, sharing
 * `tahZalozky`; a new screen version cancels it.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "okno/stav/stav.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

// Scroll by `o`, kept in 0..max; nothing when there is nothing to scroll. Changed.
bool posun(float& hodnota, float o, float max) {
  // Also keeps `std::clamp` valid, since its upper bound must not be below the lower one. The old
  // offset then stays as it is.
  if (max <= 0) return false;
  const float nova = std::clamp(hodnota - o, 0.0f, max);
  const bool zmena = nova != hodnota;
  hodnota = nova;
  return zmena;
}

// Folds only A to Z and leaves other characters alone, independent of the locale.
char32_t maleAscii(char32_t z) { return z >= U'A' && z <= U'Z' ? z - U'A' + U'a' : z; }

// Index of the first box holding the point, or -1 in the gaps. A box that was not painted yet is
// all zeros and holds no point, because its right and bottom edges are exclusive.
template <std::size_t N>
int boxPodBodem(const std::array<Obdelnik, N>& boxy, float x, float y) {
  for (std::size_t i = 0; i < N; ++i)
    if (boxy[i].obsahuje(x, y)) return static_cast<int>(i);
  return -1;
}

// Empty boxes become spaces, so the text has N characters and each keeps the position of its box.
template <std::size_t N>
std::string textBoxu(const std::array<char, N>& boxy) {
  std::string t;
  for (char c : boxy) t += c ? c : ' ';
  return t;
}

}  // namespace

// Positive `n` scrolls towards the top. On a file tab the pane under the mouse moves by three rows
// a notch, and outside both panes nothing does.
bool StavKresleni::kresleniKolecko(int n) {
  if (obrazovka == obrazovka::Technik && kresleniJeZalozkaSouboru()) {
    for (auto& p : panely)
      if (p.seznam.obsahuje(mysX, mysY))
        return posun(p.posun, static_cast<float>(n) * 3 * VyskaRadkuSouboru, p.maxPosun);
    return false;
  }
  // `kresleniPosunSeznamu` counts down as positive, the opposite of the wheel, hence the minus.
  // One notch of -1 on the technician screen moves the list down by 144.
  const float zarez = obrazovka == obrazovka::Technik ? 3 * 48 : 50;
  return kresleniPosunSeznamu(-static_cast<float>(n) * zarez);
}

// Positive `o` moves down the list. `posun` subtracts its argument, so the sign is turned at each
// call. Returns whether the offset changed.
bool StavKresleni::kresleniPosunSeznamu(float o) {
  if (obrazovka == obrazovka::Technik) {
    // A session tab covers the console: its hidden lists stay where they were.
    if (aktivniZalozka >= 0) return false;
    if (sekce == 1) return posun(posunStroju, -o, maxPosunStroju);
    if (sekce == 2) return posun(posunRelaci, -o, mezPosunuRelaci);
    return false;
  }
  if (obrazovka == obrazovka::Pristup) return posun(posunPristupu, -o, mezPosunuPristupu);
  if (obrazovka == obrazovka::ZadostNavic) return posun(posunNavic, -o, mezPosunuNavic);
  if (obrazovka == obrazovka::KdoMaPristup) return posun(posunKdoMaPristup, -o, mezPosunuKdoMaPristup);
  if (obrazovka == obrazovka::Domov) return posun(posunZprav, -o, mezPosunuZprav);
  return false;
}

// ---- support-number boxes

namespace {
// Boxes 0..7 fill without gaps; then 8 while it is empty, else 9.
int prvniPrazdny(const PoleCisla& c) {
  for (int i = 0; i < 8; ++i)
    if (!c.cislice[i]) return i;
  // 9 covers both a number lacking only its last digit and a full one, which is why typing into a
  // full number overwrites the last box.
  return c.cislice[8] ? 9 : 8;
}

void vyprazdniHlasky(PoleCisla& c) {
  c.zprava.vyprazdni();
  c.stav.vyprazdni();
}
}  // namespace

// The cursor may not pass the first empty box, so that typing cannot leave a gap: with "12"
// entered, position 9 becomes 2.
void StavKresleni::kresleniCisloKurzor(int pozice) {
  cislo.kurzor = std::min({std::max(pozice, 0), prvniPrazdny(cislo), 9});
}

void StavKresleni::kresleniCisloZnak(char32_t znak) {
  // Comes before the digit check, so a rejected character also clears the old messages.
  vyprazdniHlasky(cislo);
  znak = maleAscii(znak);
  if (znak < U'0' || znak > U'9') return;
  // Limited again because the cursor field can be set directly: with "12" entered and the cursor
  // at 6, the digit goes to box 2.
  const int i = std::min(std::max(cislo.kurzor, 0), prvniPrazdny(cislo));
  cislo.cislice[i] = static_cast<char>(znak);
  cislo.kurzor = i == 9 ? 9 : i + 1;
}

// Erases the last filled box wherever the cursor is; clearing one in the middle would break the
// rule that digits have no gaps.
void StavKresleni::kresleniCisloZpet() {
  vyprazdniHlasky(cislo);
  for (int i = 9; i >= 0; --i)
    if (cislo.cislice[i]) {
      cislo.cislice[i] = 0;
      cislo.kurzor = i;
      return;
    }
}

void StavKresleni::kresleniCisloVlevo() {
  if (cislo.kurzor > 0) --cislo.kurzor;
}

void StavKresleni::kresleniCisloVpravo() {
  if (cislo.kurzor < prvniPrazdny(cislo)) ++cislo.kurzor;
}

// Splits the text into runs of digits and accepts it only when exactly one run has ten; shorter or
// longer runs beside it do not matter. On failure the boxes and cursor stay and a message says
// why.
void StavKresleni::kresleniCisloVloz(std::string_view text) {
  vyprazdniHlasky(cislo);
  int desetimistnych = 0, nejdelsi = 0, cislic = 0, beh = 0;
  std::array<char, 10> prvni{}, tento{};
  // Closes a run. It is also called between runs, where a length of 0 changes nothing. Only the
  // first ten-digit run is saved. `tento` needs no clearing, as a run of ten has overwritten all
  // of it.
  const auto konecBehu = [&] {
    if (beh == 10 && desetimistnych++ == 0) prvni = tento;
    nejdelsi = std::max(nejdelsi, beh);
    beh = 0;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    // Spaces, tabs, dashes, dots, slashes and the two no-break spaces keep a run open, so
    // "123-456.789/0" is one run of ten. A line feed is not among them, so numbers on separate
    // lines stay separate.
    const std::int32_t z = zaklad::dalsiZnak(text, i);
    if (z >= '0' && z <= '9') {
      // Digits after the tenth are counted but not stored, which makes a run of eleven fail the
      // test for ten instead of being cut.
      if (beh < 10) tento[beh] = static_cast<char>(z);
      ++beh;
      ++cislic;
    } else if (beh > 0 && (z == '\t' || z == ' ' || z == '-' || z == '.' || z == '/' || z == 0xA0 || z == 0x202F)) {
      // separators inside a number keep the run going
    } else {
      konecBehu();
    }
  }
  // A text that ends in a digit or separator has not closed its last run yet.
  konecBehu();
  if (desetimistnych == 1) {
    cislo.cislice = prvni;
    cislo.kurzor = 9;
  } else if (cislic == 0) {
    cislo.zprava.nastav("Ve schránce není kód — žádné číslice.");
  } else if (desetimistnych >= 2) {
    cislo.zprava.nastav("Ve schránce je víc kódů, zkopírujte jen jeden.");
  } else {
    cislo.zprava.nastav(fmt::format("Kód má {} číslic, ve schránce je číslo s {} {}.", 10, nejdelsi,
                                    nejdelsi == 1 ? "číslicí" : "číslicemi"));
  }
}

bool StavKresleni::kresleniCisloUplne() const {
  return std::all_of(cislo.cislice.begin(), cislo.cislice.end(), [](char c) { return c != 0; });
}

std::string StavKresleni::kresleniCisloText() const { return textBoxu(cislo.cislice); }

int StavKresleni::kresleniCisloPodBodem(float x, float y) const {
  // A scale of 0 would mean division by zero below.
  if (meritko <= 0) return -1;
  return boxPodBodem(cislo.boxy, (x - posunX) / meritko, (y - posunY) / meritko);
}

// ---- invitation-code boxes

void StavKresleni::kresleniPozvankaVymaz() { pozvankaPole.znaky = {}, pozvankaPole.kurzor = 0; }

namespace {
// Returns the lower-case letter or digit, or 0 when it is not in the alphabet. The ASCII check
// must precede the cast: "š" is U+0161, and cut to one byte it would pass as "a".
char znakPozvanky(char32_t z) {
  z = maleAscii(z);
  return z < 0x80 && AbecedaPozvanky.find(static_cast<char>(z)) != std::string_view::npos ? static_cast<char>(z) : 0;
}
}  // namespace

// Overwrites the box at the cursor and moves on, staying on the last one. Unlike the support
// number, it may leave empty boxes before it.
void StavKresleni::kresleniPozvankaZnak(char32_t znak) {
  const char c = znakPozvanky(znak);
  if (!c) return;
  auto& p = pozvankaPole;
  const int i = std::clamp(p.kurzor, 0, 7);
  p.znaky[i] = c;
  p.kurzor = i == 7 ? 7 : i + 1;
}

// A filled box is cleared and the cursor stays; on an empty one the cursor steps back and clears
// the box before it.
void StavKresleni::kresleniPozvankaZpet() {
  auto& p = pozvankaPole;
  p.kurzor = std::clamp(p.kurzor, 0, 7);
  if (p.znaky[p.kurzor]) {
    p.znaky[p.kurzor] = 0;
  } else if (p.kurzor > 0) {
    p.znaky[--p.kurzor] = 0;
  }
}

void StavKresleni::kresleniPozvankaSmaz() { pozvankaPole.znaky[std::clamp(pozvankaPole.kurzor, 0, 7)] = 0; }

void StavKresleni::kresleniPozvankaVlevo() {
  if (pozvankaPole.kurzor > 0) --pozvankaPole.kurzor;
}

void StavKresleni::kresleniPozvankaVpravo() {
  if (pozvankaPole.kurzor < 7) ++pozvankaPole.kurzor;
}

// Fills boxes from the cursor on, skipping characters outside the alphabet and dropping what does
// not fit. The cursor ends on the last box written, not after it: "xyzw" pasted at box 5 fills 5
// to 7 and leaves the cursor at 7.
void StavKresleni::kresleniPozvankaVloz(std::string_view text) {
  auto& p = pozvankaPole;
  int i = std::clamp(p.kurzor, 0, 7);
  int posledni = -1;
  std::size_t k = 0;
  while (k < text.size() && i <= 7) {
    const std::int32_t z = zaklad::dalsiZnak(text, k);
    // A negative result is rejected before the cast, which would turn it into a huge code point.
    const char c = z < 0 ? 0 : znakPozvanky(static_cast<char32_t>(z));
    if (!c) continue;
    p.znaky[i] = c;
    posledni = i++;
  }
  if (posledni >= 0) p.kurzor = posledni;
}

bool StavKresleni::kresleniPozvankaUplna() const {
  return std::all_of(pozvankaPole.znaky.begin(), pozvankaPole.znaky.end(), [](char c) { return c != 0; });
}

std::string StavKresleni::kresleniPozvankaText() const { return textBoxu(pozvankaPole.znaky); }

int StavKresleni::kresleniPozvankaPodBodem(float x, float y) const {
  if (meritko <= 0) return -1;
  return boxPodBodem(pozvankaPole.boxy, (x - posunX) / meritko, (y - posunY) / meritko);
}

char StavKresleni::kresleniPozvankaZnakNa(int i) const { return i >= 0 && i <= 7 ? pozvankaPole.znaky[i] : 0; }

// ---- search text and machine note

void StavKresleni::kresleniHledaniZnak(char32_t znak) {
  if (znak < 32) return;
  hledani.pridej(znak);
  // Done even when the full field refused the character, so typing brings a closed result list
  // back.
  hledaniZavreno = false;
  naPrvniStranky();
}

void StavKresleni::kresleniHledaniZpet() {
  // Only a real deletion reopens the list, but the pages go back to the start either way.
  if (hledani.odeberPosledni()) hledaniZavreno = false;
  naPrvniStranky();
}

// The search narrows both lists: each starts again at its first page.
void StavKresleni::naPrvniStranky() {
  strankaStroju = stranaRelaci = 0;
  posunStroju = posunRelaci = 0;
}

void StavKresleni::kresleniPoznamkaZnak(char32_t znak) {
  if (znak >= 32) poznamkaKarty.pridej(znak);
}

// `vybranyStroj` counts from 1, and 0 means none. The returned view points into the machine's own
// note, so it must not outlive a change of that list.
std::string_view StavKresleni::kresleniPoznamkaPuvodni() const {
  return vybranyStroj >= 1 && vybranyStroj <= pocetStroju ? stroje[vybranyStroj - 1].poznamka.pohled()
                                                          : std::string_view{};
}

// ---- shortcuts

void StavKresleni::kresleniNastavZkratku(int slot, bool ctrl, bool shift, bool alt, std::int32_t klavesa, int druh,
                                         bool zmenena) {
  if (slot < 0 || slot > 4) return;
  zkratky[slot] = {ctrl ? 1 : 0, shift ? 1 : 0, alt ? 1 : 0, klavesa, druh, zmenena ? 1 : 0};
}

// While a shortcut is being captured nothing matches, so the keys being recorded trigger no
// action. Modifiers must agree exactly: Ctrl+Shift+K does not match Ctrl+K.
bool StavKresleni::kresleniJeZkratka(int slot, std::int32_t klavesa, bool ctrl, bool shift, bool alt) const {
  if (zachytavanaZkratka >= 0 || slot < 0 || slot > 4) return false;
  const ZkratkaSlot& z = zkratky[slot];
  if ((z.ctrl != 0) != ctrl || (z.shift != 0) != shift || (z.alt != 0) != alt) return false;
  switch (z.druh) {
    case 2: return klavesa == vk::Vlevo || klavesa == vk::Vpravo;
    case 1: return klavesa >= '1' && klavesa <= '9';
    default: return klavesa == z.klavesa;
  }
}

std::string StavKresleni::kresleniPopisZkratky(int slot) const {
  if (slot < 0 || slot > 4) return {};
  const ZkratkaSlot& z = zkratky[slot];
  std::string t;
  if (z.ctrl) t += "Ctrl+";
  if (z.shift) t += "Shift+";
  if (z.alt) t += "Alt+";
  const std::int32_t k = z.klavesa;
  // The kind goes first, because for kinds 1 and 2 the stored key is not used. Function keys are
  // numbered from F1: 0x7A - 0x70 + 1 gives F11. Keys without a name here show a dash.
  if (z.druh == 2) t += "← →";
  else if (z.druh == 1) t += "1 … 9";
  else if (k >= vk::F1 && k <= vk::F12) t += fmt::format("F{}", k - vk::F1 + 1);
  else if (k == vk::Vlevo) t += "←";
  else if (k == vk::Vpravo) t += "→";
  else if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) t += static_cast<char>(k);
  else t += "—";
  return t;
}

// ---- tab drag

namespace {
// Hit ids of the tabs, eight at most; the id minus the first is the tab's index. The threshold
// below is in design units.
constexpr int PrvniZalozka = 153, PosledniZalozka = 160;
constexpr float PrahTahu = 6;
}  // namespace

// Only prepares the drag; nothing moves until the threshold is passed. It needs at least two drawn
// tabs and a hit on one of them. A detached window brings its own scale and has no offset.
bool StavKresleni::kresleniZacniTahZalozky(float x, float, bool vytrzene, float meritkoVytrzeneho, int idPodBodem) {
  const PasZalozek& pas = pasyZalozek[vytrzene ? 1 : 0];
  const int n = idPodBodem - PrvniZalozka;
  if (idPodBodem < PrvniZalozka || idPodBodem > PosledniZalozka || pas.pocet < 2 || n >= pas.pocet) return false;
  const float m = vytrzene ? meritkoVytrzeneho : kresleniMeritko();
  if (m <= 0) return false;
  const float xd = vytrzene ? x / m : (x - posunX) / m;
  // `uchop` is how far into the tab it was grabbed. With offset 10 and scale 2, x = 250 is 120 in
  // design units; for tab 0 starting at 100 that gives 20.
  tahZalozky = {.ceka = true,
                .pohyb = false,
                .okno = vytrzene ? 1 : 0,
                .od = n,
                .uchop = xd - (static_cast<float>(n) * pas.krok + pas.zacatek),
                .startX = xd,
                .aktualniX = xd};
  return true;
}

bool StavKresleni::kresleniTahZalozky(float x, bool vytrzene, float meritkoVytrzeneho) {
  TahZalozky& t = tahZalozky;
  if (!t.ceka || t.okno != (vytrzene ? 1 : 0)) return false;
  const float m = vytrzene ? meritkoVytrzeneho : kresleniMeritko();
  if (m <= 0) return t.pohyb;
  const float xd = vytrzene ? x / m : (x - posunX) / m;
  // The threshold applies only until the first real move; after that the tab follows the pointer
  // even back near its start.
  if (!t.pohyb && std::abs(xd - t.startX) < PrahTahu) return false;
  t.pohyb = true;
  t.aktualniX = xd;
  return true;
}

void StavKresleni::kresleniNovaVerzeObrazovky() {
  ++verzeObrazovky;
  tahZalozky = {};
  soubory.posuvnik = false;
  kresleniSouboryKonecTahu();
}

// Ends the drag and moves the tab to the nearest place. `od` and `kam` are set only when it
// returns true, which also happens when the tab lands where it began.
bool StavKresleni::kresleniPustZalozku(int& od, int& kam) {
  const TahZalozky t = tahZalozky;
  // Cleared before any return, so that no outcome leaves a drag behind.
  tahZalozky = {};
  if (!t.ceka || !t.pohyb) return false;
  const bool vytrzene = t.okno == 1;
  const PasZalozek& pas = pasyZalozek[t.okno];
  auto& radky = vytrzene ? vytrzeneZalozky : zalozky;
  const int pocet = vytrzene ? pocetVytrzenych : pocetZalozek;
  int& aktivni = vytrzene ? aktivniVytrzena : aktivniZalozka;
  int cil = 0;
  // The tab's left edge, in steps from the start of the strip, rounded to the nearest whole. With
  // start 100, step 50, grab 20 and the pointer at 230 it is 110 / 50 = 2.2, so place 2. Without a
  // step there is nothing to divide by, and the target stays 0.
  if (pas.krok > 0)
    cil = std::clamp(static_cast<int>(std::floor((t.aktualniX - t.uchop - pas.zacatek) / pas.krok + 0.5f)), 0,
                     std::max(0, pocet - 1));
  od = t.od;
  kam = cil;
  // The number of tabs may have changed since the drag began, so both places are checked against
  // the current one.
  if (cil != t.od && t.od >= 0 && t.od < pocet && cil < pocet) {
    // Rotating shifts the tabs in between by one and keeps their order: moving 0 to 2 turns ABCD
    // into BCAD.
    if (cil > t.od) std::rotate(radky.begin() + t.od, radky.begin() + t.od + 1, radky.begin() + cil + 1);
    else std::rotate(radky.begin() + cil, radky.begin() + t.od, radky.begin() + t.od + 1);
    // The active index follows its tab: it goes with the dragged one, or shifts by one if it lies
    // between the two places.
    if (aktivni == t.od) aktivni = cil;
    else if (cil > t.od && aktivni > t.od && aktivni <= cil) --aktivni;
    else if (cil < t.od && aktivni >= cil && aktivni < t.od) ++aktivni;
  }
  return true;
}

}  // namespace okno
