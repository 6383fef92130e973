// The technician console's own widgets, all in the dark look of screen 4 unless a widget says it
// follows the screen's look: the table of the machine and session lists with its row buttons, the
// line of short values, the passive scrollbar, the pager and the toggle switch; the version strip,
// the stat card and the page header of the console sections; the search field, the drop-down filter
// chip and the sessions filter; the rows of the settings page. Each reads the state and registers
// its clickable rectangles in the hit table of the window being drawn; none calls the application.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// Text formats of the console by their place in FormatyTextu.
inline constexpr int FormatTucny14 = 3, FormatNadpis19 = 4, FormatCislo28 = 19;

// The dark look's fixed colours of the console: its widgets, screens, files tab and question dialog.
namespace tmava {
inline constexpr std::uint32_t Popredi = 0xF2F6FB, Druhotny = 0x8494A8, Tlumeny = 0x6B7C92, Slaby = 0x5A6B80,
                               Akcent = 0x3FC3FF, Modra = 0x1E7BE8, Cara = 0x141B26, Panel = 0x0C121C,
                               Pozadi = 0x070C14, Karta = 0x090F18, Radkovy = 0xC3CEDC, TmavaModra = 0x1565C0,
                               Cervena = 0xFF9878, TmaveCervena = 0x3A1A16, NajetaCervena = 0x5A2820;
}

// The colour of a status glyph at the start of a text ("●" "✓" green, "◐" amber, "⚠" orange,
// "✕" red, anything else muted).
std::uint32_t barvaGlyfu(const Snimek& k, std::string_view text);
// The colour of a row's state glyph by which glyph it is ("●" "✓" green, "◐" amber, "✕" red, else
// muted).
std::uint32_t barvaZnaku(const Snimek& k, ZnakRadku znak);

// The width of a text in a slot; 0 for an empty text.
inline float sirkaTextu(Snimek& k, std::string_view text, int slot) {
  return text.empty() ? 0 : k.p.zmer(text, format(slot));
}

// ---------------------------------------------------------------- table

// A column: its title (drawn upper-cased, at most 31 characters) and its share of the spare width.
struct SloupecTabulky {
  std::string_view titulek;
  float vaha = 1;
};

// A cell: the same descriptor the machine rows are filled into (kresleniRadkyKartyStroje). Kinds:
// 0 main text, 1 secondary, 2 muted, 3 green badge, 4 amber badge, 5 red badge, 6 and 11+ grey
// badge, 7 name list, 8 glyph chips (one per line), 9 state (glyph, text, "⚠" warning, second
// line), 10 text in the cell's colour role.
using BunkaTabulky = RadekKarty;

// A row of the table.
struct RadekTabulky {
  std::string_view akce;  // label of the action button; empty: none
  bool primarni = false;  // the button is filled (connect actions)
  int idAkce = 0;         // 0: not clickable
  bool zakazano = false;
  std::string_view bublina;  // tooltip of a disabled action
  bool zvyrazneno = false;   // amber fill: the machine is in a session
  int vybledni = 0;          // 1..99: covered by the panel at opacity 1 − n/100
  int idRadku = 0;           // 0: an inert id 5718 + k for the first 24 rows
  bool celyRadek = false;    // the whole row is one button with idAkce, no buttons drawn
  int idSledovat = 0;        // "Sledovat" button; 0 none
};

// Height of a table of n rows.
constexpr float vyskaTabulky(int radku) { return 40 + 48.0f * static_cast<float>(radku) + 12; }

// The table with its top left corner at (x, y); `bunky` holds row after row, `sloupce.size()`
// cells each (3 to 7 columns).
void kresliTabulku(Snimek& k, float x, float y, float sirka, std::span<const SloupecTabulky> sloupce,
                   std::span<const BunkaTabulky> bunky, std::span<const RadekTabulky> radky);
// A row's action button in the rectangle; nothing without a label.
void kresliTlacitkoAkce(Snimek& k, const Obdelnik& o, const RadekTabulky& r);
// The "Sledovat" button; nothing for id 0.
void kresliTlacitkoSledovat(Snimek& k, const Obdelnik& o, int id);
// The hit id of a machine row's action button (`index`: the machine's row); 0 when it has none.
int idAkce(DruhTlacitka druh, int index);

// One line of values separated by "  •  ", 18 high, each in its own colour; "—" without values.
void kresliRadekHodnot(Snimek& k, float x, float y, float vpravo, std::span<const std::string_view> texty,
                       std::span<const std::uint32_t> barvy);

// The passive vertical scrollbar of a clipped list (4 wide at x); nothing when all fits.
void kresliPosuvnik(Snimek& k, float x, float nahore, float viditelna, float obsah, float posun, float maxPosun);

// ---------------------------------------------------------------- pager

// The ids of one pager and the state field that receives the page of its first number button.
struct IdStrankovani {
  int cip;         // page-size chip (its menu's anchor)
  int prvniVolba;  // 10, 20, 50, 100: this id and the next three
  int predchozi, dalsi;
  int prvniStrana;  // number buttons: this id and the following
  int StavKresleni::*prvniZobrazena;
};
inline constexpr IdStrankovani StrankovaniStroju{idy::KotvaStrojuNaStranku,  idy::StrojuNaStranku.od,
                                                 idy::PredchoziStranaStroju, idy::DalsiStranaStroju,
                                                 idy::StranaStroju.od,       &StavKresleni::zacatekStranekStroju};
inline constexpr IdStrankovani StrankovaniRelaci{idy::KotvaRelaciNaStranku,  idy::RelaciNaStranku.od,
                                                 idy::PredchoziStranaRelaci, idy::DalsiStranaRelaci,
                                                 idy::StranaRelaci.od,       &StavKresleni::prvniStranaRelaci};

// "Na stránce" with the page-size chip (and its menu's rows while it is open), the item count with
// `jmeno` and, over several pages, "‹", up to five page numbers round `strana` (0-based) and "›",
// on a line 40 high from y.
void kresliStrankovani(Snimek& k, float x, float y, float sirka, int polozek, int naStranku, int stran, int strana,
                       std::string_view jmeno, const IdStrankovani& idy);
// A page button at x centred on y; registered unless current or disabled. Its right edge.
float kresliTlacitkoStranky(Snimek& k, float x, float stredY, std::string_view popisek, bool aktualni, bool zakazano,
                            int id);

// The console's toggle switch (radius half the height); registered under `id` only when enabled.
void kresliPrepinac(Snimek& k, const Obdelnik& o, bool zapnuto, bool zakazano, int id);

// ---------------------------------------------------------------- version strip, card, header

// The strip along the bottom of a console section: portal state, version, update link, help,
// installation offer and the device note, 36 high above `dole`.
void kresliPruhVerze(Snimek& k, float x, float vpravo, float dole);
// A stat card: small label over a large value in `barva`.
void kresliKartuUdaje(Snimek& k, const Obdelnik& o, std::string_view popisek, std::string_view hodnota,
                      std::uint32_t barva);
// Title, subtitle beside it and a note on the right; the top of the section's content (106 for
// the machines and sessions, 164 for the overview and settings).
float kresliHlavickuStranky(Snimek& k, float vlevo, float vpravo, std::string_view titulek, std::string_view podtitulek,
                            std::string_view poznamka);

// ---------------------------------------------------------------- search and filters

// The quick-search field at (x, y), w × 34, in the screen's look: text or placeholder, caret while
// focused, clear cross, "Ctrl+K" hint; registers 2939 (and 2938) and writes obdelnikHledani. Its
// right edge.
float kresliHledani(Snimek& k, float x, float y, float w, std::string_view zastupny);
// A drop-down filter chip 32 high at (x, y), in the screen's look; the anchor rectangle while its
// menu is open. Its right edge.
float kresliCipFiltru(Snimek& k, float x, float y, std::string_view popisek, bool aktivni, int id);
// Whether session row i passes the date, end, customer and technician filters and the search text.
bool relaceProjdeFiltrem(const StavKresleni& s, int i);
// The end filter's value of a session's glyph: 1 finished, 2 failed, 3 no response, 4 under way,
// 0 none of these.
int druhKonce(ZnakRadku znak);

// ---------------------------------------------------------------- settings rows (screen's look)

// A section card; the top of its content (t + 44).
float kresliKartuNastaveni(Snimek& k, const Obdelnik& o, std::string_view titulek, std::string_view odznak,
                           std::string_view poznamka);
// Whether an option row's chips go below its text (the text does not fit left of `a` units).
bool volbyPodTextem(Snimek& k, float x, float vpravo, std::string_view titulek, std::string_view popis, float a);
// An option row: title, description and the option chips (ids from `prvniId`); y + 64, or + 104
// with the chips below.
float kresliRadekVoleb(Snimek& k, float x, float vpravo, float y, std::string_view titulek, std::string_view popis,
                       std::span<const std::string_view> volby, int vybrana, int prvniId, float a, bool zakazano);
void kresliRadekPrepinace(Snimek& k, float x, float vpravo, float y, std::string_view titulek, std::string_view popis,
                          std::string_view doplnek, bool zapnuto, bool zakazano, int id);
// Label and value ("—" when empty); y + 46.
float kresliRadekHodnoty(Snimek& k, float x, float vpravo, float y, std::string_view popisek, std::string_view hodnota);
void kresliRadekTlacitka(Snimek& k, float x, float vpravo, float y, std::string_view titulek, std::string_view popis,
                         std::string_view tlacitko, int id);
// Shortcut slot 0..4: key box (3016 + slot), restore button when changed (3021 + slot) and the
// description; y + 38.
float kresliZkratkuRadek(Snimek& k, float x, float vpravo, float y, int slot);

}  // namespace okno
