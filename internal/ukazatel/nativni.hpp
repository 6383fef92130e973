// The native overlay: one set of windows per process on a thread of its own (X11: override-redirect
// windows, Cairo and Pango painting, XInput2 to tell injected clicks).
#pragma once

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

}  // namespace ukazatel
