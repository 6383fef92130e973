// Key codes of X keys: PC scan codes (set 1) for the wire and Windows virtual-key codes for the
// shortcut slots, one table for the remote-screen window, the shortcut capture and the main window.
#pragma once

#include <cstdint>

namespace x11 {

// Set-1 scan code of a Linux input key code (X keycode − 8), with 0xE000 added for extended
// keys; 0 for keys without one.
std::uint32_t scanZEvdev(unsigned evdev);

// Virtual-key code of a key: Latin letters follow the active layout (its keysym, so that
// Ctrl+W is the key that writes W), every other key its position (the scan code). 0 when none.
std::uint32_t virtualniKlavesa(std::uint32_t scan, unsigned long keysym);

// Virtual-key code of an X key event's key code (evdev + 8) and keysym; 0 when none.
inline std::uint32_t virtualniKlavesaX(unsigned keycode, unsigned long keysym) {
  return virtualniKlavesa(keycode >= 8 ? scanZEvdev(keycode - 8) : 0, keysym);
}

// Virtual-key codes the shortcut table uses.
inline constexpr std::uint32_t VkVlevo = 0x25;
inline constexpr std::uint32_t VkVpravo = 0x27;

}  // namespace x11
