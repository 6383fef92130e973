// Keys of the X server turned into what an edit field sees: the keyboard map comes from the server
// through xkbcommon, and the compose table of the user's locale makes dead keys and compose
// sequences into characters (´ then e is "é", ˇ then r is "ř"). No input method: the Czech layouts
// type every Czech letter with their own keys or dead keys, which the compose table covers.
#pragma once

#include <memory>
#include <string>

#include "okno/stav/pole.hpp"

struct _XDisplay;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace okno {

class Klavesnice {
 public:
  // The core keyboard of the display's server; nothing when the server has no XKB.
  static std::unique_ptr<Klavesnice> zX(_XDisplay* d);
  // The locale whose compose table applies: LC_ALL, LC_CTYPE, LANG, else "C".
  static std::string locale();
  ~Klavesnice();
  Klavesnice(const Klavesnice&) = delete;
  Klavesnice& operator=(const Klavesnice&) = delete;

  // A key press with the event's core state (modifier bits, the group in bits 13 and 14). A dead
  // key or a compose sequence under way gives a Stisk of no key and no text.
  Stisk stisk(unsigned kod, unsigned stav);
  // The same with XInput2's modifier and group fields.
  Stisk stisk(unsigned kod, unsigned drzene, unsigned zachycene, unsigned zamcene, int skupina);
  // The keyboard map changed on the server (MappingNotify): read it again.
  void obnov();

 private:
  Klavesnice() = default;
  bool nastavMapu(xkb_keymap* mapa);

  _XDisplay* d_ = nullptr;
  xkb_context* kontext_ = nullptr;
  xkb_keymap* mapa_ = nullptr;
  xkb_state* stav_ = nullptr;
  xkb_compose_table* tabulka_ = nullptr;
  xkb_compose_state* skladani_ = nullptr;
  int zarizeni_ = -1;
};

// The field key of a keysym (letters only those the fields use with Ctrl).
KlavesaPole klavesaProSymbol(unsigned long symbol);

}  // namespace okno
