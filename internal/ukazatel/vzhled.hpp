// The overlay's look: colours, fonts, the panel text and width, the painters of the panel, its end
// button and the end dialog, the dialog's buttons, and the red glow of the veil.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platno/platno.hpp"
#include "zaklad/cas.hpp"

namespace ukazatel {

inline constexpr platno::Barva BarvaPozadi{24, 24, 27};
inline constexpr platno::Barva BarvaPruhu{220, 38, 38};  // the stripe and the veil
inline constexpr platno::Barva BarvaTextu{244, 244, 245};
inline constexpr platno::Barva BarvaVedlejsi{161, 161, 170};
inline constexpr platno::Barva BarvaUkoncit{196, 43, 28};
inline constexpr platno::Barva BarvaNeutralni{63, 63, 70};
inline constexpr platno::Barva BarvaNahravani{239, 68, 68};

inline constexpr platno::Pismo PismoPanelu{"Segoe UI", 15, 600};
inline constexpr platno::Pismo PismoNadpisu{"Segoe UI", 18, 600};
inline constexpr platno::Pismo PismoDotazu{"Segoe UI", 14, 400};

inline constexpr int VyskaPanelu = 48;
inline constexpr int SirkaDotazu = 440;
inline constexpr int VyskaDotazu = 214;
inline constexpr int SirkaTlacitka = 96;
inline constexpr int VyskaTlacitka = 32;
inline constexpr int SirkaZavoje = 30;  // the glow fades to nothing this far from an edge

inline constexpr std::string_view TextUkoncit = "Ukončit";
inline constexpr std::string_view ZnackaNahravani = "●";
inline constexpr std::string_view ZnackaNahravaniSMezerou = "● ";

// What the panel shows.
struct StavPanelu {
  std::string text;        // the panel text given by the transmitter
  std::string organizace;  // empty: none
  bool nahrava = false;
  bool sTlacitkem = false;
  zaklad::Trvani od{};  // since the overlay was switched on
};

// "Nahrává se · " while recording, the organisation ("… · připojen m:ss") or the panel text ("… · m:ss").
std::string textPanelu(const StavPanelu& s);
// Text width + "● " while recording + 104 with the end button + 34; at least 160, at most 560.
int sirkaPanelu(platno::Platno& merici, const StavPanelu& s);

void kresliPanel(platno::Platno& p, int sirka, int vyska, const StavPanelu& s);
void kresliTlacitko(platno::Platno& p, int sirka, int vyska);
void kresliDotaz(platno::Platno& p, int sirka, int vyska, std::string_view organizace);

// The dialog's buttons: 1 end this session only, 2 end and remove the access, 3 back; 0 elsewhere.
enum class VolbaDotazu { Nic = 0, Ukoncit = 1, Odebrat = 2, Zpet = 3 };
VolbaDotazu volbaDotazu(int sirka, int x, int y);
platno::Rect obdelnikVolby(int sirka, VolbaDotazu v);

// The glow's opacity at `d` pixels from the nearest edge: 110 at the edge, 0 from 30 px on.
std::uint8_t alfaZavoje(int d);
// The veil of the window `okno` (virtual-desktop pixels) as premultiplied ARGB, top row first: every
// pixel glows by its distance to the nearest edge of the first monitor that contains it.
std::vector<std::uint32_t> kresliZavoj(const std::vector<platno::Rect>& monitory, const platno::Rect& okno);

}  // namespace ukazatel
