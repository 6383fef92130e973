// Selections (the clipboard): reading a converted value and answering other clients' requests.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace x11 {

// A property's value as the server keeps it.
struct Hodnota {
  Atom typ = None;
  int format = 0;
  std::string data;
};

enum class Necteno { Selhalo, PresMez };

// The whole value of a property, read in pieces and deleted once read (deleting is what asks an
// INCR owner for its next piece). Fails past `nejvic` bytes, leaving the property as it is.
std::expected<Hodnota, Necteno> vezmiVlastnost(Display* d, Window okno, Atom vlastnost, std::size_t nejvic);

// Answers a SelectionRequest: `vlastnost` is where the value was put, None when refused.
void odpovez(Display* d, const XSelectionRequestEvent& z, Atom vlastnost);

// A text as it may stand in a selection: up to its first NUL, invalid bytes as U+FFFD.
std::string ocisti(std::string_view s);
// The text of a converted value (STRING is Latin-1); empty for anything but 8-bit data.
std::string textHodnoty(const Hodnota& h);

}  // namespace x11
