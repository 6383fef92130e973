/*
 * Produces one icon from a single set of constants in three forms: SVG text, raw pixels and PNG
 * bytes. The SVG is formatted straight from the numbers, while both raster forms run the same
 * Cairo drawing at the requested size and destroy the surface it hands them. Changed constants
 * reach all three forms, but a changed drawing step must be repeated in the SVG text.
 */
#include "platno/ikona.hpp"

#include <cairo.h>
#include <fmt/format.h>

#include <array>
#include <utility>

namespace platno {

namespace {

// A blue rounded square with a white "V", in units of a 256-unit square.
constexpr float Okraj = 16, Strana = 224, Zaobleni = 52;
constexpr std::uint32_t Podklad = 0x115EC4, Znak = 0xFFFFFF;
constexpr std::array<std::pair<float, float>, 7> TvarZnaku{
    {{62, 70}, {102, 70}, {128, 146}, {154, 70}, {194, 70}, {148, 190}, {108, 190}}};

void barva(cairo_t* cr, std::uint32_t c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// The drawing into a fresh surface of the size (ARGB32, premultiplied, as Cairo keeps it).
cairo_surface_t* nakresli(int velikost) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, velikost, velikost);
  cairo_t* cr = cairo_create(s);
  // Maps the 256-unit square to the requested size: at 32 pixels the factor is 0.125, so the
  // margin of 16 falls on pixel 2.
  cairo_scale(cr, velikost / 256.0, velikost / 256.0);
  constexpr float l = Okraj, t = Okraj, r = Okraj + Strana, b = Okraj + Strana, z = Zaobleni;
  constexpr double pi = 3.14159265358979323846;
  cairo_new_path(cr);
  // Cairo joins each arc to the end of the previous one with a straight line, so the corners'
  // order draws the sides.
  cairo_arc(cr, r - z, t + z, z, -pi / 2, 0);
  cairo_arc(cr, r - z, b - z, z, 0, pi / 2);
  cairo_arc(cr, l + z, b - z, z, pi / 2, pi);
  cairo_arc(cr, l + z, t + z, z, pi, 3 * pi / 2);
  cairo_close_path(cr);
  barva(cr, Podklad);
  cairo_fill(cr);
  cairo_move_to(cr, TvarZnaku[0].first, TvarZnaku[0].second);
  for (std::size_t i = 1; i < TvarZnaku.size(); ++i) cairo_line_to(cr, TvarZnaku[i].first, TvarZnaku[i].second);
  cairo_close_path(cr);
  barva(cr, Znak);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// Cairo may deliver the PNG in several chunks, so each is appended; `kam` must point to a
// std::string.
cairo_status_t pridej(void* kam, const unsigned char* data, unsigned int delka) {
  static_cast<std::string*>(kam)->append(reinterpret_cast<const char*>(data), delka);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string svgIkony() {
  std::string cesta;
  for (std::size_t i = 0; i < TvarZnaku.size(); ++i)
    cesta += fmt::format("{}{:g} {:g} ", i == 0 ? "M" : "L", TvarZnaku[i].first, TvarZnaku[i].second);
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      "  <rect x=\"{0:g}\" y=\"{0:g}\" width=\"{1:g}\" height=\"{1:g}\" rx=\"{2:g}\" ry=\"{2:g}\" fill=\"#{3:06x}\"/>\n"
      "  <path d=\"{4}Z\" fill=\"#{5:06x}\"/>\n"
      "</svg>\n",
      Okraj, Strana, Zaobleni, Podklad, cesta, Znak);
}

std::vector<std::uint32_t> pixelyIkony(int velikost) {
  if (velikost <= 0) return {};
  cairo_surface_t* s = nakresli(velikost);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // The stride is in bytes and may exceed the row's pixels, so rows are stepped before the cast.
  const int krok = cairo_image_surface_get_stride(s);
  std::vector<std::uint32_t> v;
  v.reserve(static_cast<std::size_t>(velikost) * static_cast<std::size_t>(velikost));
  for (int y = 0; y < velikost; ++y) {
    const auto* radek = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * krok);
    for (int x = 0; x < velikost; ++x) {
      const std::uint32_t p = radek[x], a = p >> 24;
      // Fully transparent pixels would divide by zero below.
      if (a == 0) {
        v.push_back(0);
        continue;
      }
      // Cairo premultiplies; the desktop's icon properties do not.
      const auto kanal = [&](int posun) { return (((p >> posun) & 0xFF) * 255 + a / 2) / a; };
      // Rounded to nearest: 98 at alpha 128 gives (24990 + 64) / 128 = 195.
      v.push_back(a << 24 | kanal(16) << 16 | kanal(8) << 8 | kanal(0));
    }
  }
  cairo_surface_destroy(s);
  return v;
}

std::string pngIkony(int velikost) {
  if (velikost <= 0) return {};
  cairo_surface_t* s = nakresli(velikost);
  std::string png;
  // A failed write may leave a partial image, so failure returns an empty string.
  if (cairo_surface_write_to_png_stream(s, pridej, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  cairo_surface_destroy(s);
  return png;
}

}  // namespace platno
