// The main window's input, routed without X: pointer moves, presses and releases become hover,
// press and clicks through the hit table; wheel notches scroll; keys follow one table (Tab focus
// order, Enter and Escape, shortcuts, the quick search, the files view); characters go to the
// quick search and the machine note. Injected input (an XTEST source) is refused on the consent
// screens. The caption and resize bands of the console are a pure hit test here; the shell turns
// them into window-manager requests. Window thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "okno/stav/stav.hpp"
#include "okno/zasahy/akce.hpp"
#include "okno/zasahy/klik.hpp"
#include "okno/zasahy/zasahy.hpp"

namespace okno {

// Windows virtual-key codes the key table reads (shortcut slots store the same codes).
namespace vk {
inline constexpr std::int32_t Backspace = 0x08, Tab = 0x09, Enter = 0x0D, Shift = 0x10, Ctrl = 0x11, Alt = 0x12,
                              Escape = 0x1B, Mezernik = 0x20, PageUp = 0x21, PageDown = 0x22, Delete = 0x2E, V = 0x56,
                              LevyWin = 0x5B, PravyWin = 0x5C, F2 = 0x71;
}

struct Modifikatory {
  bool ctrl = false, shift = false, alt = false;
};

// A pointer event in pixels of the main window.
struct UdalostMysi {
  int x = 0, y = 0;
  bool vlozena = false;  // its source is an XTEST device
  Modifikatory mod;
  std::uint32_t cas = 0;  // server time, milliseconds
};

// A key press: its virtual-key code and the character it types (0 for none).
struct UdalostKlavesy {
  std::int32_t klavesa = 0;
  char32_t znak = 0;
  bool vlozena = false;
  Modifikatory mod;
  bool opakovana = false;  // the auto-repeat of a held key
};

// Where a point of the console window lies for the window manager.
enum class Okraj { Klient, Titulek, Vlevo, Vpravo, Nahore, Dole, VlevoNahore, VpravoNahore, VlevoDole, VpravoDole };

// The console's caption height and resize band in pixels, and its smallest client size.
int vyskaTitulku(float meritko);
int sirkaOkraje(float meritko);
struct Velikost {
  int sirka = 0, vyska = 0;
};
Velikost nejmensiKonzole(float meritko);

class VstupOkna {
 public:
  VstupOkna(StavKresleni& s, Zasahy& z, SkorapkaAkci& k, Dispecer& d) : s_(s), z_(z), k_(k), d_(d) {}

  // Pointer; `levePodrzeno` whether the left button is held while it moves.
  void pohyb(const UdalostMysi& u, bool levePodrzeno);
  void stisk(const UdalostMysi& u);
  // A left press an edit field took: its release is this window's too.
  void stiskPole() { verzePriStisku_ = s_.verzeObrazovky; }
  void uvolneni(const UdalostMysi& u);
  void pravaUvolneni(const UdalostMysi& u);
  // Wheel turned by `delta` (120 a notch, positive away from the user) at the pointer.
  void kolecko(const UdalostMysi& u, int delta);
  void opusteni();
  // A key press, then the character it types. False when neither used it.
  bool klavesa(const UdalostKlavesy& u);
  // A question in sight covers the window (the application's, or the files tab's question or
  // delete confirmation): nothing under it, edit fields included, takes input.
  bool podOtazkou() const;

  // The console's caption and resize bands (screen 4 only; elsewhere all is client). x, y in
  // pixels of a window of `sirka` × `vyska`.
  Okraj okraj(int x, int y, int sirka, int vyska, bool maximalizovano) const;
  // A left press in the caption: true when it is the second of a double click (the window then
  // maximises or restores instead of moving).
  bool dvojklikTitulku(const UdalostMysi& u);

 private:
  bool odmitnout(bool vlozena) const { return odmitnoutVstup(s_.kresleniObrazovka(), vlozena); }
  bool klavesaDole(const UdalostKlavesy& u);
  bool znak(char32_t c);
  bool zkratka(const UdalostKlavesy& u);
  void dalsiFokus(bool zpet);
  void zavriHledani();
  void najeto(const UdalostMysi& u);

  StavKresleni& s_;
  Zasahy& z_;
  SkorapkaAkci& k_;
  Dispecer& d_;
  UdalostMysi posledniTitulek_{};
  std::optional<std::uint32_t> verzePriStisku_;  // the screen the held left button was pressed on
  bool byloTitulku_ = false;
};

}  // namespace okno
