// A rectangle of whole pixels of a window: corner and size. The bridge hands it to the application
// (the session's place) and the painters compute it (a popup menu's window).
#pragma once

namespace okno {

struct ObdelnikOkna {
  int x = 0, y = 0, sirka = 0, vyska = 0;
  bool operator==(const ObdelnikOkna&) const = default;
};

}  // namespace okno
