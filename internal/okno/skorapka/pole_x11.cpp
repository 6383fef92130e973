/*
 * Translates X key codes into field keys and text with xkbcommon. `zX` builds the keyboard map,
 * its state and the compose table; each `stisk` then sets the modifiers from the event, looks up
 * the symbol and passes it through the compose state before text is taken. The compose state lives
 * on between presses, so presses have to arrive in the order they were typed.
 */
#include "okno/skorapka/pole_x11.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>

namespace okno {

// Keypad keys fold into their main counterparts. Letters are listed in both cases because Shift or
// Caps Lock changes the symbol, and Shift with Tab commonly arrives as `ISO_Left_Tab`.
KlavesaPole klavesaProSymbol(unsigned long symbol) {
  switch (symbol) {
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return KlavesaPole::Vlevo;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return KlavesaPole::Vpravo;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return KlavesaPole::Domu;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return KlavesaPole::Konec;
    case XKB_KEY_BackSpace: return KlavesaPole::Zpet;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return KlavesaPole::Smaz;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert: return KlavesaPole::Vlozit;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return KlavesaPole::Enter;
    case XKB_KEY_Escape: return KlavesaPole::Escape;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return KlavesaPole::Tab;
    case XKB_KEY_F2: return KlavesaPole::F2;
    case XKB_KEY_a:
    case XKB_KEY_A: return KlavesaPole::A;
    case XKB_KEY_c:
    case XKB_KEY_C: return KlavesaPole::C;
    case XKB_KEY_v:
    case XKB_KEY_V: return KlavesaPole::V;
    case XKB_KEY_x:
    case XKB_KEY_X: return KlavesaPole::X;
    case XKB_KEY_z:
    case XKB_KEY_Z: return KlavesaPole::Z;
    default: return KlavesaPole::Jina;
  }
}

std::string Klavesnice::locale() {
  for (const char* promenna : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* h = std::getenv(promenna); h && *h) return h;
  return "C";
}

std::unique_ptr<Klavesnice> Klavesnice::zX(_XDisplay* d) {
  xcb_connection_t* c = XGetXCBConnection(d);
  if (!c || !xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    return nullptr;
  // The constructor is private, so `make_unique` cannot be used. Any early return below frees what
  // was already made through the destructor, whose unref calls accept null.
  std::unique_ptr<Klavesnice> k(new Klavesnice);
  k->d_ = d;
  k->kontext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  k->zarizeni_ = xkb_x11_get_core_keyboard_device_id(c);
  if (!k->kontext_ || k->zarizeni_ < 0) return nullptr;
  if (!k->nastavMapu(xkb_x11_keymap_new_from_device(k->kontext_, c, k->zarizeni_, XKB_KEYMAP_COMPILE_NO_FLAGS)))
    return nullptr;
  const std::string l = locale();
  k->tabulka_ = xkb_compose_table_new_from_locale(k->kontext_, l.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  // The compose table is optional: without one the keyboard still works, only dead keys compose
  // nothing.
  if (k->tabulka_) k->skladani_ = xkb_compose_state_new(k->tabulka_, XKB_COMPOSE_STATE_NO_FLAGS);
  return k;
}

Klavesnice::~Klavesnice() {
  xkb_compose_state_unref(skladani_);
  xkb_compose_table_unref(tabulka_);
  xkb_state_unref(stav_);
  xkb_keymap_unref(mapa_);
  xkb_context_unref(kontext_);
}

// Takes over the caller's reference to `mapa`, on failure too. The new state is made before the
// old pair is released, so a failed reload leaves the previous map in use.
bool Klavesnice::nastavMapu(xkb_keymap* mapa) {
  if (!mapa) return false;
  xkb_state* stav = xkb_state_new(mapa);
  if (!stav) {
    xkb_keymap_unref(mapa);
    return false;
  }
  xkb_state_unref(stav_);
  xkb_keymap_unref(mapa_);
  mapa_ = mapa;
  stav_ = stav;
  return true;
}

void Klavesnice::obnov() {
  if (!d_) return;
  if (xcb_connection_t* c = XGetXCBConnection(d_))
    nastavMapu(xkb_x11_keymap_new_from_device(kontext_, c, zarizeni_, XKB_KEYMAP_COMPILE_NO_FLAGS));
  // A sequence half typed under the old map is dropped.
  if (skladani_) xkb_compose_state_reset(skladani_);
}

Stisk Klavesnice::stisk(unsigned kod, unsigned stav) {
  // The low eight bits are the modifiers and bits 13 and 14 the group: 0x2001 means Shift in group
  // 1. Core state does not tell held from latched or locked, so all modifiers go in as held.
  return stisk(kod, stav & 0xFF, 0, 0, static_cast<int>((stav >> 13) & 3));
}

Stisk Klavesnice::stisk(unsigned kod, unsigned drzene, unsigned zachycene, unsigned zamcene, int skupina) {
  // The server has already worked out the effective group, so it is given whole as the locked
  // layout with the other two at 0.
  xkb_state_update_mask(stav_, drzene, zachycene, zamcene, 0, 0, static_cast<xkb_layout_index_t>(skupina));
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(stav_, kod);
  const auto aktivni = [&](const char* m) {
    return xkb_state_mod_name_is_active(stav_, m, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  Stisk s{.klavesa = klavesaProSymbol(symbol),
          .shift = aktivni(XKB_MOD_NAME_SHIFT),
          .ctrl = aktivni(XKB_MOD_NAME_CTRL),
          .alt = aktivni(XKB_MOD_NAME_ALT)};
  std::array<char, 64> buf{};
  bool maText = false;
  // Modifier keys are ignored by the feed, so pressing Shift between a dead key and its letter
  // does not break the sequence.
  if (skladani_ && xkb_compose_state_feed(skladani_, symbol) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(skladani_)) {
      case XKB_COMPOSE_COMPOSING: return {};
      // The key that breaks a sequence is swallowed with it: dead acute then x types nothing, and
      // the next x types "x".
      case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(skladani_); return {};
      case XKB_COMPOSE_COMPOSED:
        xkb_compose_state_get_utf8(skladani_, buf.data(), buf.size());
        xkb_compose_state_reset(skladani_);
        maText = true;
        break;
      case XKB_COMPOSE_NOTHING: break;
    }
  }
  // Taken only when composing gave no text. The buffer starts zeroed, so a key without text leaves
  // an empty string.
  if (!maText) xkb_state_key_get_utf8(stav_, kod, buf.data(), buf.size());
  s.text = buf.data();
  // Control characters (Enter, Tab, Ctrl+letter) are keys, not text.
  if (s.text.size() == 1 && (static_cast<unsigned char>(s.text[0]) < 0x20 || s.text[0] == 0x7F)) s.text.clear();
  return s;
}

}  // namespace okno
