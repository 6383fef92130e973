// Keys on the wire: an input event names a key by its USB HID usage (page 0x07); the window that
// catches it and the machine that types it both speak PC scan codes (set 1).
#pragma once

#include <cstdint>
#include <optional>

namespace prenos {

// HID usage of a scan code (0xE000 added for extended keys); 0 when not in the table.
std::uint16_t HIDzeScancode(std::uint32_t scancode);
// Scan code of a HID usage (0xE000 added for extended keys); nothing when not in the table.
std::optional<std::uint32_t> ScancodeZHID(std::uint16_t hid);

}  // namespace prenos
