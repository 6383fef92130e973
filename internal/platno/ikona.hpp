// The program's icon, drawn once here: the same few shapes give the SVG the installation puts into
// the icon theme, the PNG sizes beside it, and the pixels the windows and the tray hand to the
// desktop. No fonts: it looks the same on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platno {

// The name the desktop finds it by (Icon=, the tray item's IconName).
inline constexpr const char* JmenoIkony = "vorlanex";
// The PNG sizes of the icon theme's hicolor folders (<n>x<n>/apps).
inline constexpr std::array<int, 8> VelikostiIkony{16, 22, 24, 32, 48, 64, 128, 256};

// The drawing as SVG (a 256-unit square).
std::string svgIkony();
// The drawing at `velikost` × `velikost` pixels: 0xAARRGGBB, not premultiplied, rows top down.
std::vector<std::uint32_t> pixelyIkony(int velikost);
// The same as a PNG file's bytes.
std::string pngIkony(int velikost);

}  // namespace platno
