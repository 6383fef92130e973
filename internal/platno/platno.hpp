// The canvas the painters draw on. Two vocabularies: whole pixels (the overlay's rectangles, frames
// and single lines) and design units under a transform (the window's screens: rounded shapes,
// paths, opacity, clips, wrapped text in the 21 text slots, measuring). Cairo and Pango draw it over
// any Cairo context or into an image in memory, which windows put on screen and tests read back;
// the tests' `Zaznam` (zaznam_test.hpp) records it instead, with fixed character widths. No X here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

enum class Zarovnani { Vlevo, NaStred, Vpravo };

// A rectangle in design units: left, top, right, bottom.
struct Obd {
  float l = 0, t = 0, r = 0, b = 0;
  float sirka() const { return r - l; }
  float vyska() const { return b - t; }
  bool operator==(const Obd&) const = default;
};

// A path in design units, kept as data so that a recording canvas can compare it.
struct Cesta {
  enum class Krok : std::uint8_t { Presun, Cara, Uzavri };
  struct Bod {
    Krok krok;
    float x, y;
  };
  std::vector<Bod> body;
  Cesta& presun(float x, float y) { return body.push_back({Krok::Presun, x, y}), *this; }
  Cesta& cara(float x, float y) { return body.push_back({Krok::Cara, x, y}), *this; }
  Cesta& uzavri() { return body.push_back({Krok::Uzavri, 0, 0}), *this; }
};

// The window's 21 text slots: family, size in design units and weight. Slot 20 is the caption
// buttons' glyph font, which is drawn as paths (see okno/obrazovky/prvky/ikony.hpp), not as text.
inline constexpr std::array<Pismo, 21> FormatyTextu{{
    {"Segoe UI", 13, 600},          {"Segoe UI", 14, 400},      {"Segoe UI", 12, 400},      {"Segoe UI", 14, 700},
    {"Segoe UI", 19, 700},          {"Cascadia Mono", 32, 700}, {"Segoe UI", 24, 700},      {"Cascadia Mono", 26, 700},
    {"Segoe UI", 15, 700},          {"Segoe UI", 14, 600},      {"Segoe UI", 12, 600},      {"Segoe UI", 11, 400},
    {"Segoe UI", 11, 600},          {"Cascadia Mono", 12, 600}, {"Cascadia Mono", 11, 400}, {"Segoe UI", 9, 600},
    {"Segoe UI", 13, 400},          {"Segoe UI", 17, 400},      {"Segoe UI", 17, 700},      {"Segoe UI", 28, 700},
    {"Segoe MDL2 Assets", 10, 400},
}};
inline constexpr int SlotIkon = 20;
// How wide a measured line may be: the measuring box of a single line.
inline constexpr float SirkaMereni = 10000;

class Platno {
 public:
  virtual ~Platno() = default;

  // ---- design units: every call below goes through the transform
  // Pixel = design unit × meritko + (dx, dy); replaces the transform.
  virtual void transformace(float meritko, float dx, float dy) = 0;
  // Saves and restores the transform, clip and opacity.
  virtual void uloz() = 0;
  virtual void obnov() = 0;
  // Draws only inside the rectangle from now on (intersected with any clip in place).
  virtual void orez(const Obd& o) = 0;
  // Opacity 0..1 of what is drawn from now on.
  virtual void pruhlednost(float a) = 0;
  // Fills the whole surface with the colour, whatever the transform and clip (opaque).
  virtual void vymaz(Barva c) = 0;
  // Rectangles with rounded corners (radius 0: square).
  virtual void vyplnObd(const Obd& o, float polomer, Barva c) = 0;
  virtual void obrysObd(const Obd& o, float polomer, float tloustka, Barva c) = 0;
  virtual void vyplnKruh(float x, float y, float polomer, Barva c) = 0;
  virtual void vyplnCestu(const Cesta& cesta, Barva c) = 0;
  virtual void tahniCestu(const Cesta& cesta, float tloustka, Barva c) = 0;
  // The whole text laid out in the rectangle's width (wrapped at words, then characters), the
  // block centred vertically by its logical height; nothing outside is cut off.
  virtual void textVObd(std::string_view s, const Obd& o, const Pismo& p, Barva c, Zarovnani z) = 0;
  // The width of the laid-out text, trailing spaces included (one line unless wider than maxSirka).
  virtual float zmer(std::string_view s, const Pismo& p, float maxSirka = SirkaMereni) = 0;
  // The logical height of the text laid out (wrapped) in `sirka`, as textVObd lays it out; 0 when empty.
  virtual float zmerVysku(std::string_view s, const Pismo& p, float sirka) = 0;

  // ---- whole pixels, no transform (the overlay)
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
  cairo_surface_t* povrch() { return povrch_; }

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
// The installed families the line is drawn with, run by run (fallbacks included).
std::vector<std::string> rodinyTextu(std::string_view s, const Pismo& p);

}  // namespace zkouska

}  // namespace platno
