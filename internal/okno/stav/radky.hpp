// The fixed rows of the console: machines, sessions and tabs, as the window keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "okno/stav/text.hpp"

namespace okno {

inline constexpr int MaxStroju = 600;
inline constexpr int MaxRelaci = 100;
inline constexpr int MaxZalozek = 8;
inline constexpr int MaxPolozekStavu = 16;
inline constexpr int MaxVolebRelaci = 24;
inline constexpr int MaxVolebTechniku = 24;
inline constexpr int MaxVysledkuHledani = 8;
inline constexpr int MaxSkupinStroju = 24;
inline constexpr int MaxZnakuSouhrnu = 16;

// What a row's action button does (the label only shows it): its hit id and look follow this.
enum class DruhTlacitka : std::int32_t { Zadne, Otevrit, Pripojit, Jine };
// Which state glyph a row shows, carried beside the glyph: painters colour and filters sort rows by
// this, never by the glyph's character.
enum class ZnakRadku : std::int32_t { Zadny, Zapnuto, Probiha, Vypnuto, Selhani, Hotovo };

struct RadekStroje {
  Text<128> nazev, popis, pocitac, system;
  Text<32> typ;
  Text<128> zakaznik;
  Text<48> naposledy;
  Text<256> technici;
  Text<8> glyf;
  Text<32> skupina;
  Text<64> stavText;
  Text<32> akce;
  Text<192> bublina, varovani;
  Text<48> verze;
  std::int32_t druhVerze = 0;
  Text<48> podStavem, disk, nabehl;
  Text<128> prihlasen;
  Text<512> poznamka;
  std::int32_t zakazano = 0;
  std::int32_t automatickyNahravat = 0;
  std::int32_t smiNahravat = 0;
  std::int32_t id = 0;
  std::int32_t dostupny = 0;
  std::int32_t bezi = 0;
  DruhTlacitka druhAkce = DruhTlacitka::Zadne;
  ZnakRadku znak = ZnakRadku::Zadny;
};

struct RadekRelace {
  Text<128> nazev;
  Text<160> popis;
  Text<24> stav;
  Text<32> kod;
  Text<128> zakaznik;
  Text<48> kdy;
  Text<32> trvani;
  Text<64> duvod;
  Text<32> druh;
  Text<8> glyf;
  Text<96> stavText;
  Text<32> cas;
  std::int32_t casBezi = 0;
  Text<32> akce, druha;
  Text<192> bublina;
  std::int32_t zakazano = 0;
  std::int32_t kryti = 0;
  Text<64> technik;
  std::int32_t dni = 0;
  std::int32_t cizi = 0;
  std::int32_t strojId = 0;
  std::int32_t dostupny = 0;
  DruhTlacitka druhAkce = DruhTlacitka::Zadne;
  ZnakRadku znak = ZnakRadku::Zadny;
};

struct ZaznamZalozky {
  Text<64> nazev;
  Text<16> cas;
  bool sledovani = false, maUkoncit = false, maOdejit = false;
  std::int64_t odKdy = 0;  // Unix seconds
  bool soubory = false;
};

// Native records as the bridge hands them over for one call (UTF-8; empty for a missing text).
struct StrojProOkno {
  std::string_view nazev, popis, pocitac, system, typ, zakaznik, naposledy, technici, glyf, skupina, stavText, akce,
      bublina, varovani, verze;
  std::int32_t druhVerze = 0;
  std::string_view podStavem, disk, nabehl, prihlasen, poznamka;
  std::int32_t zakazano = 0;
  bool automatickyNahravat = false, smiNahravat = false;
  std::int32_t id = 0, dostupny = 0, bezi = 0;
  DruhTlacitka druhAkce = DruhTlacitka::Zadne;
  ZnakRadku znak = ZnakRadku::Zadny;
};

struct RelaceProOkno {
  std::string_view nazev, popis, stav, kod, zakaznik, kdy, trvani, duvod, druh, glyf, stavText, cas;
  std::int32_t casBezi = 0;
  std::string_view akce, druha, bublina;
  std::int32_t zakazano = 0, kryti = 0;
  std::string_view technik;
  std::int32_t dni = 0, cizi = 0, strojId = 0, dostupny = 0;
  DruhTlacitka druhAkce = DruhTlacitka::Zadne;
  ZnakRadku znak = ZnakRadku::Zadny;
};

struct ZalozkaProOkno {
  std::string_view nazev, cas;
  bool sledovani = false, maUkoncit = false, maOdejit = false;
  std::int64_t odKdy = 0;
  bool soubory = false;
};

// Colour role of a tile row; the painter takes the colour of the role from the current look.
enum class BarvaRadku { Vlastni0, Chyba, Pozor, Uspech, Tlumena };

// A row of a machine tile or of its detail for the console painters; texts point into the row or
// at constant texts, a missing text is empty.
struct RadekKarty {
  std::string_view text, glyf, druhyRadek, varovani;
  BarvaRadku barva = BarvaRadku::Vlastni0;  // Vlastni0: the row has no colour of its own
  int druh = 0;
  ZnakRadku znak = ZnakRadku::Zadny;  // which glyph `glyf` is
};

struct RadekDetailu {
  std::string_view popisek, hodnota, glyf, druhyRadek;
  int druh = 0;
  ZnakRadku znak = ZnakRadku::Zadny;  // which glyph `glyf` is
  bool bezHodnoty = false;            // the machine has no value here: `hodnota` is the dash shown for it
};

// The machines' groups (their distinct non-empty `zakaznik` texts) for one paint: views into the
// rows, valid while the rows are not refilled.
struct SeznamSkupin {
  std::array<std::string_view, MaxSkupinStroju> skupiny{};
  int pocet = 0;
  std::string_view operator[](int i) const { return skupiny[static_cast<std::size_t>(i)]; }
  // The 1-based place of the first group equal to `zakaznik` (exactly), 0 when not listed.
  int misto(std::string_view zakaznik) const;
};

// One group of the grouped views: its machines that pass the filters, their glyphs counted
// ("● 2\n◐ 1", in the order of the state choices, then the rest), the first technicians text and
// whether one of them is in a session.
struct SouhrnSkupiny {
  int stroju = 0;
  Text<64> souhrn;
  std::string_view technici;  // empty: none of them has technicians
  bool vRelaci = false;
};

// A multi-line text (a machine's technicians, one per line) on one row: the first n non-empty lines,
// each cut to 95 units, joined by two spaces into `cil` as far as it holds; the number of non-empty
// lines left out. A missing text empties `cil` and gives 0.
int spojRadky(MoznyText text, int n, std::string& cil);
template <std::size_t N>
int kresleniSpojRadky(MoznyText text, int n, Text<N>& cil) {
  std::string spojene;
  const int vynechano = spojRadky(text, n, spojene);
  cil.nastav(spojene);
  return vynechano;
}

}  // namespace okno
