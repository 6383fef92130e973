// The canvas the painters draw on: a few filled rectangles, frames and single lines of text.
// Cairo and Pango draw it over any Cairo context or into an image in memory, which the overlay puts
// into its windows and tests read back. No X here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platno {

struct Barva {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Barva&) const = default;
};

// A rectangle by its edges, as windows count them: left and top inside, right and bottom outside.
struct Rect {
  int l = 0, t = 0, r = 0, b = 0;
  int sirka() const { return r - l; }
  int vyska() const { return b - t; }
  bool obsahuje(int x, int y) const { return x >= l && x < r && y >= t && y < b; }
  bool operator==(const Rect&) const = default;
};

// A font of the design: the family, the character height in pixels and the weight (400, 600, ...).
struct Pismo {
  const char* rodina = "Segoe UI";
  int vyska = 15;
  int vaha = 400;
};

enum class Zarovnani { Vlevo, NaStred };

class Platno {
 public:
  virtual ~Platno() = default;
  virtual void vypln(const Rect& r, Barva c) = 0;
  // A frame one pixel wide inside the rectangle.
  virtual void ramecek(const Rect& r, Barva c) = 0;
  // One line, vertically centred in the rectangle, ending with an ellipsis where it does not fit.
  virtual void text(std::string_view s, const Rect& r, const Pismo& p, Barva c, Zarovnani z) = 0;
  // The width of one line of text in pixels.
  virtual int sirkaTextu(std::string_view s, const Pismo& p) = 0;
};

// A canvas over a Cairo context (not owned).
std::unique_ptr<Platno> platnoCairo(cairo_t* cr);

// An image in memory to paint on and read back (32-bit, premultiplied ARGB).
class Obraz {
 public:
  Obraz(int sirka, int vyska);
  ~Obraz();
  Obraz(const Obraz&) = delete;
  Obraz& operator=(const Obraz&) = delete;

  Platno& platno() { return *platno_; }
  int sirka() const { return sirka_; }
  int vyska() const { return vyska_; }
  // The colour at (x, y) (the image is drawn opaque where painted).
  Barva pixel(int x, int y);
  // Row y as 32-bit pixels 0xAARRGGBB in memory order.
  const std::uint32_t* radek(int y);
  // Writes the image as PNG (for looking at it).
  bool ulozPng(const char* cesta);

 private:
  int sirka_, vyska_;
  cairo_surface_t* povrch_;
  cairo_t* cr_;
  std::unique_ptr<Platno> platno_;
};

// ---- for tests ----
namespace zkouska {

// The installed family the canvas draws the font with (the design's names go through pisma.conf).
std::string rodina(const Pismo& p);
// How many characters of the line no installed font has a glyph for.
int chybiZnaku(std::string_view s, const Pismo& p);

}  // namespace zkouska

}  // namespace platno
