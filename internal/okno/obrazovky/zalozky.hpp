// The tab bar of the technician window and of the detached session window: the home tab (main
// window only), a tab per open session or files view, their close crosses and the window's own
// caption buttons. It leaves the strip geometry the tab drag reads (StavKresleni::pasyZalozek).
#pragma once

#include <string_view>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

inline constexpr float VyskaPasuZalozek = 41;

// The whole bar, 40 units high, of the window being drawn; w its width in design units.
void kresliZalozky(Snimek& k, float w, bool maximalizovano);

// One tab in rectangle r: the home tab (domov), a files tab (soubory) or a session tab.
void kresliZalozku(Snimek& k, int id, const Obdelnik& r, std::string_view titulek, std::string_view druhyRadek,
                   bool vybrano, bool krizek, bool domov, bool soubory);

// One caption button (minimise 123, maximise or restore 124, close 125).
void kresliTlacitkoOkna(Snimek& k, int id, const Obdelnik& r, bool maximalizovano);

}  // namespace okno
