// Key codes of the display window: X keys become PC scan codes (set 1) for the wire and
// virtual-key codes for the shortcut table.
#pragma once

#include <cstdint>

namespace zobrazovac {

// Set-1 scan code of a Linux input key code (X keycode − 8), with 0xE000 added for extended
// keys; 0 for keys without one.
std::uint32_t scanZEvdev(unsigned evdev);

// Virtual-key code of a key: Latin letters follow the active layout (its keysym, so that
// Ctrl+W is the key that writes W), every other key its position (the scan code). 0 when none.
std::uint32_t virtualniKlavesa(std::uint32_t scan, unsigned long keysym);

// Virtual-key codes the shortcut table uses.
inline constexpr std::uint32_t VkVlevo = 0x25;
inline constexpr std::uint32_t VkVpravo = 0x27;

}  // namespace zobrazovac
