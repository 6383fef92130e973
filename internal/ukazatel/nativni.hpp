// The native overlay: one set of windows per process on a thread of its own (X11: override-redirect
// windows, Cairo and Pango painting, XInput2 to tell injected clicks).
#pragma once

#include <vector>

namespace ukazatel {

void ukazatelZapni(const char* text, bool sTlacitkem);
void ukazatelVypni();
void ukazatelTechnik(const char* organizace);
void ukazatelNahrava(bool nahrava);
bool ukazatelBezi();
void ukazatelSDotazem(bool sDotazem);
bool ukazatelChceUkoncit();
bool ukazatelChceOdebrat();

// The error number reported where a window cannot be kept out of screen capture: X11 has no such thing.
inline constexpr unsigned long ChybaBezVylouceni = 95;  // EOPNOTSUPP

// ---- for tests ----
namespace zkouska {

// The windows as the overlay thread has them now (0 = none).
struct Okna {
  unsigned long hostitel = 0, panel = 0, tlacitko = 0, dotaz = 0;
  std::vector<unsigned long> zavoje;
};
Okna okna();

}  // namespace zkouska

}  // namespace ukazatel
