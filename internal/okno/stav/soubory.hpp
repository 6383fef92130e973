// File-panel state of the files tab: two panes (0 this computer, 1 the machine) and their listings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "okno/stav/text.hpp"
#include "okno/stav/vstupy.hpp"

namespace okno {

// The longest listing the application sends: 200,000 entries (its cap) and the row saying that the
// listing was cut; the ".." row takes none.
inline constexpr int MaxRadkuVypisu = 200'001;
inline constexpr float VyskaRadkuSouboru = 36;
// A listing comes from the remote peer: its rows and texts together never take more than this,
// whatever the listing holds (rows beyond it are dropped like rows beyond the count limit).
inline constexpr std::size_t MaxPametVypisu = 120u << 20;

// One row of a listing; texts are views into the listing's own text block. The name is kept twice
// when the shown one differs from the name on disk (not UTF-8, a TAB, CR or LF, cut to its units):
// the shown one is painted, the one on disk is what the actions send back.
struct PolozkaPanelu {
  std::uint32_t jmenoOd = 0, velikostOd = 0, datumOd = 0, naDiskuOd = 0;
  std::uint16_t jmenoDelka = 0, naDiskuDelka = 0;
  std::uint8_t velikostDelka = 0, datumDelka = 0;
  bool slozka = false;
  bool vybrano = false;
};

// A parsed listing, owned: built on any thread, handed to the window thread whole.
class VypisPanelu {
 public:
  // Parses the application's listing text: a line per entry, kind ("a" folder, else file), TAB,
  // name, TAB, size text, TAB, date text; a folder ".." only marks the parent row. The name is the
  // one on disk with a backslash before each backslash, and TAB, LF and CR written as a backslash
  // and t, n or r (the bridge's RadkyPanelu); any other byte stands for itself.
  // `rozpocet`: the most bytes rows and texts may take (smaller only in tests).
  static VypisPanelu rozeber(std::string_view text, std::size_t rozpocet = MaxPametVypisu);

  std::size_t pocet() const { return radky_.size(); }
  bool maRodice() const { return maRodice_; }
  PolozkaPanelu& radek(std::size_t i) { return radky_[i]; }
  const PolozkaPanelu& radek(std::size_t i) const { return radky_[i]; }
  // The name as painted: valid UTF-8, TAB, CR and LF shown as blanks, at most 255 units.
  std::string_view jmeno(std::size_t i) const { return text(radky_[i].jmenoOd, radky_[i].jmenoDelka); }
  // The name as on disk, byte for byte: what a delete, rename, transfer or step into a folder names.
  std::string_view jmenoNaDisku(std::size_t i) const { return text(radky_[i].naDiskuOd, radky_[i].naDiskuDelka); }
  std::string_view velikost(std::size_t i) const { return text(radky_[i].velikostOd, radky_[i].velikostDelka); }
  std::string_view datum(std::size_t i) const { return text(radky_[i].datumOd, radky_[i].datumDelka); }
  // Bytes the listing holds (rows and texts).
  std::size_t pamet() const { return radky_.capacity() * sizeof(PolozkaPanelu) + texty_.capacity(); }

 private:
  std::string_view text(std::uint32_t od, std::size_t delka) const { return {texty_.data() + od, delka}; }
  // Copies s cut to `jednotek` units into the text block; false when the budget is spent.
  bool pridejText(std::string_view s, std::size_t jednotek, std::size_t rozpocet, std::uint32_t& od,
                  std::size_t& delka);
  // Room for `n` more bytes in the text block within the budget; false when it is spent.
  bool mistoNa(std::size_t n, std::size_t rozpocet);

  std::vector<PolozkaPanelu> radky_;
  std::vector<char> texty_;  // a vector: reserve gives what is asked, no more
  bool maRodice_ = false;
};

struct PanelSouboru {
  Text<1024> cesta;
  Text<256> hlaska;  // the application's error text, drawn in place of the list
  Text<48> volno;
  VypisPanelu vypis;
  int prvniViditelny = 0;  // written by the pane painter
  bool podleData = false;
  std::array<int, 16> koncSegmentu{};  // written by the pane painter
  int misto = 0;
  float posun = 0, maxPosun = 0;  // maximum written by the pane painter
  Obdelnik seznam;                // rows area, written by the painter
  float vyskaViditelna = 0;
  float drahaNahore = 0, drahaDole = 0;
};

struct OtazkaSouboru {
  bool otevrena = false, odAplikace = false, neptat = false, nabidnoutNeptat = false;
  Obdelnik dialog, dialogVytrzene;  // the box as the main and the detached window last drew it
  Text<96> titulek;
  Text<800> text;
  std::array<Text<40>, 3> tlacitka{};
};

struct StavSouboru {
  Text<64> relace;
  int aktivni = 0;
  bool skryte = false;
  bool mazatBezPtani = false;
  Text<32> rychlost;
  Text<256> prenosSoubor;
  Text<128> prenosDetail;
  int prenosPromile = -1;          // −1 unknown
  int prenosStav = 0;              // 0 idle, 1 running or queued, 2 paused, 3 cancelled or skipped, 4 failed, 5 done
  bool prenosNavazatelny = false;  // the machine can continue the transfer later
  OtazkaSouboru otazka;
  bool nabidka = false;
  float nabidkaX = 0, nabidkaY = 0;
  Obdelnik nabidkaObd;  // the row menu as its painter placed it: a click there between the rows is nothing
  int prejmenovaniPanel = -1, prejmenovaniRadek = 0;
  Text<256> puvodniJmeno;      // as the rename field shows it
  std::string puvodniNaDisku;  // the renamed file's name on disk
  bool posuvnik = false;
  int posuvnikPanel = 0;
  float posuvnikY = 0, posuvnikPosun = 0;
  bool tahCeka = false, tahPohyb = false;
  int tahPanel = 0, tahRadek = 0;
  float tahX = 0, tahY = 0, tahAktualniX = 0, tahAktualniY = 0;
};

}  // namespace okno
