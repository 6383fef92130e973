// The technician console (screen 4): the frame that decides what the main window shows (the
// full-screen session panel, a session or files tab under the tab bar, or the console home with its
// sidebar, header, one of the four sections, the quick-search results and the question dialog),
// and the layout quantities every section shares.
#pragma once

#include <array>
#include <span>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The console home starts below the 40-unit tab bar.
inline constexpr float VrchKonzole = 41;

// Layout of the console home in design units: client size, sidebar width S (248 from a width of
// 1280, else 200), the content's left edge L = S + 20, right edge R = W − 20 and width C = R − L.
struct Konzole {
  float W = 0, H = 0, S = 0, L = 0, R = 0, C = 0;
};
Konzole rozvrzeniKonzole(float w, float h);

// A session row that has not ended (issued or running).
bool relaceBezi(const RadekRelace& r);
// A rounded fill at opacity a.
void vyplnPruhledne(Snimek& k, const Obdelnik& o, float polomer, std::uint32_t barva, float a);
// A console card or panel: the fill with the 1-unit border of the dark look.
void kresliKartu(Snimek& k, const Obdelnik& o, float polomer, std::uint32_t vypln);

// The machine rows of the recently used ids, in their order: ids of no row, repeated rows and 0
// skipped, at most 8.
inline constexpr int MaxPoslednichRadku = 8;
int posledniRadky(const StavKresleni& s, std::array<int, MaxPoslednichRadku>& cil);
// The places in the group list of the customers of those rows, in their order, each once; a row
// without a customer or whose customer is not listed adds none.
int posledniSkupiny(const SeznamSkupin& skupiny, const StavKresleni& s, std::span<const int> radky,
                    std::array<int, MaxSkupinStroju>& cil);

// One frame of screen 4 for a client area of w × h design units; registers every element it draws.
void kresliTechnika(Snimek& k, float w, float h);
// The application's question over the console home, painted last: above the outage notice too.
void kresliOtazkuNadKonzoli(Snimek& k);

// The sections of the console home (sekce 0, 2 and 3; 1 is the machines section, stroje.hpp).
void kresliPrehled(Snimek& k, const Konzole& m);
void kresliSekciRelaci(Snimek& k, const Konzole& m);
void kresliNastaveniTechnika(Snimek& k, const Konzole& m);

}  // namespace okno
