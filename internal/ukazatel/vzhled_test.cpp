// The overlay's look drawn into images in memory, without an X server.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ukazatel/vzhled.hpp"

namespace ukazatel {
namespace {

using namespace std::chrono_literals;
using platno::Barva;
using platno::Obraz;
using platno::Platno;
using platno::Rect;
using platno::Zarovnani;

// Each channel may differ by up to the tolerance, the limit included. Pixels where a glyph's edge
// blends far into the background fall outside it, so the counts below cover mostly solid strokes.
bool blizko(Barva a, Barva b, int tolerance = 24) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// How many pixels of the rectangle are (nearly) the colour.
int pocetBarvy(Obraz& o, const Rect& r, Barva c, int tolerance = 40) {
  int n = 0;
  for (int y = r.t; y < r.b; ++y) {
    for (int x = r.l; x < r.r; ++x) n += blizko(o.pixel(x, y), c, tolerance);
  }
  return n;
}

// Where images go when a developer wants to look at them (VORLANEX_OBRAZKY=folder).
void ukaz(Obraz& o, const char* jmeno) {
  // Does nothing unless the variable is set, so an ordinary run writes no files. The flush
  // completes pending drawing before the surface is read for the PNG.
  if (const char* kam = std::getenv("VORLANEX_OBRAZKY")) {
    cairo_surface_flush(o.povrch());
    cairo_surface_write_to_png(o.povrch(), (std::string(kam) + "/" + jmeno + ".png").c_str());
  }
}

TEST(TextPanelu, Pripady) {
  struct Pripad {
    StavPanelu s;
    const char* text;
  };
  // The cases fix three rules: minutes run past 59 without hours, seconds always take two digits,
  // and an organisation replaces the panel text instead of joining it. The recording prefix goes
  // before either form.
  const Pripad pripady[] = {
      {{"Probíhá vzdálená podpora", "", false, false, 7s}, "Probíhá vzdálená podpora · 0:07"},
      {{"Probíhá vzdálená podpora", "", false, false, 65min}, "Probíhá vzdálená podpora · 65:00"},
      {{"Probíhá vzdálená podpora", "", false, false, 2h + 3min + 9s}, "Probíhá vzdálená podpora · 123:09"},
      {{"Probíhá vzdálená podpora", "Servis Novák", false, true, 61s}, "Servis Novák · připojen 1:01"},
      {{"Probíhá vzdálená podpora", "", true, true, 0s}, "Nahrává se · Probíhá vzdálená podpora · 0:00"},
      {{"x", "Servis Novák", true, false, 59s}, "Nahrává se · Servis Novák · připojen 0:59"},
  };
  for (const auto& p : pripady) EXPECT_EQ(textPanelu(p.s), p.text);
}

TEST(SirkaPanelu, MezeASoucty) {
  // Only text measurement is needed here, so a 1 × 1 image is enough.
  Obraz o(1, 1);
  Platno& m = o.platno();
  EXPECT_EQ(sirkaPanelu(m, {"Ahoj", "", false, false, 0s}), 160) << "a short text still gives 160 px";
  // The organisation decides the width, since textPanelu leaves out the text "x" when one is set.
  // 120 wide letters go far past the upper limit.
  EXPECT_EQ(sirkaPanelu(m, {"x", std::string(120, 'W'), false, true, 0s}), 560);

  StavPanelu s{"Probíhá vzdálená podpora", "", false, true, 7s};
  const int bez = sirkaPanelu(m, s);
  EXPECT_EQ(bez, m.sirkaTextu(textPanelu(s), PismoPanelu) + 104 + 34);
  s.nahrava = true;
  const int s_nahravanim = sirkaPanelu(m, s);
  EXPECT_EQ(s_nahravanim, m.sirkaTextu(textPanelu(s), PismoPanelu) + m.sirkaTextu("● ", PismoPanelu) + 104 + 34);
  // Recording adds both the mark and the longer text. The 2 px of slack allow for a joined string
  // measuring slightly differently from the sum of its parts.
  EXPECT_GT(s_nahravanim, bez + m.sirkaTextu("Nahrává se · ", PismoPanelu) - 2);
}

TEST(KresliPanel, PruhTextTlacitkoAZnacka) {
  StavPanelu s{"Probíhá vzdálená podpora", "", true, true, 7s};
  // The width has to be known before the real image can be created, so a throwaway image does the
  // measuring.
  Obraz m(1, 1);
  const int w = sirkaPanelu(m.platno(), s);
  Obraz o(w, VyskaPanelu);
  kresliPanel(o.platno(), w, VyskaPanelu, s);
  ukaz(o, "panel");
  // The stripe covers columns 0 to 3 over the full height; column 4 is the first with the
  // background.
  EXPECT_EQ(o.pixel(1, 24), BarvaPruhu);
  EXPECT_EQ(o.pixel(3, 47), BarvaPruhu);
  EXPECT_EQ(o.pixel(4, 24), BarvaPozadi);
  EXPECT_EQ(o.pixel(10, 2), BarvaPozadi);
  // The end button's fill and its white caption.
  EXPECT_EQ(o.pixel(w - 102, 10), BarvaUkoncit);
  // With the button's right edge at w - 8 and its bottom at 48 - 8 = 40, both exclusive, (w - 9,
  // 39) is its last pixel and w - 7 lies in the margin.
  EXPECT_EQ(o.pixel(w - 9, 39), BarvaUkoncit);
  EXPECT_EQ(o.pixel(w - 7, 24), BarvaPozadi);
  EXPECT_GT(pocetBarvy(o, {w - 104, 8, w - 8, 40}, BarvaTextu), 20);
  // The recording dot at the start of the text area, the text after it.
  const int tecka = o.platno().sirkaTextu("● ", PismoPanelu);
  EXPECT_GT(pocetBarvy(o, {18, 10, 18 + tecka, 38}, BarvaNahravani), 20);
  EXPECT_GT(pocetBarvy(o, {18 + tecka, 10, w - 118, 38}, BarvaTextu), 50);
  // No mark colour past the mark's width shows that the text was moved right by the full mark and
  // space, not drawn over it.
  EXPECT_EQ(pocetBarvy(o, {18 + tecka, 10, w - 118, 38}, BarvaNahravani), 0);
}

TEST(KresliPanel, DlouheJmenoKonciTrojteckouPredTlacitkem) {
  StavPanelu s{"Probíhá vzdálená podpora", std::string(40, 'W') + "KONEC", false, true, 7s};
  Obraz m(1, 1);
  const int w = sirkaPanelu(m.platno(), s);
  // The checks below need text wider than its area, which holds only when the width was cut to the
  // upper limit.
  ASSERT_EQ(w, 560);
  Obraz o(w, VyskaPanelu);
  kresliPanel(o.platno(), w, VyskaPanelu, s);
  ukaz(o, "panel-dlouhy");
  // Nothing spills between the text area and the button.
  EXPECT_EQ(pocetBarvy(o, {w - 118, 0, w - 104, VyskaPanelu}, BarvaTextu), 0);
  EXPECT_GT(pocetBarvy(o, {18, 10, w - 118, 38}, BarvaTextu), 200);
  // The ellipsis: three dots near the end of the area, no tall letters there.
  Obraz bezTrojtecky(w, VyskaPanelu);
  bezTrojtecky.platno().text("W", {0, 0, 40, VyskaPanelu}, PismoPanelu, BarvaTextu, Zarovnani::Vlevo);
  // Height of a capital W as the span from its topmost to its lowest lit row. It is the yardstick
  // for telling dots from letters at the end of the long line.
  const int vyskaW = [&] {
    int horni = VyskaPanelu, dolni = 0;
    for (int y = 0; y < VyskaPanelu; ++y)
      for (int x = 0; x < 40; ++x)
        if (blizko(bezTrojtecky.pixel(x, y), BarvaTextu, 60)) horni = std::min(horni, y), dolni = std::max(dolni, y);
    return dolni - horni;
  }();
  int horni = VyskaPanelu, dolni = 0;
  // Finds the last lit column by scanning left from w - 119, the last column of the text area, as
  // its right edge w - 118 is exclusive.
  const int konecTextu = [&] {
    for (int x = w - 119; x > 18; --x)
      for (int y = 0; y < VyskaPanelu; ++y)
        if (blizko(o.pixel(x, y), BarvaTextu, 60)) return x;
    return 0;
  }();
  // Measures the span of lit rows in the last nine columns of the text. Dots sit near the baseline
  // and span few rows, whereas a cut-off letter would reach about the height of W.
  for (int y = 0; y < VyskaPanelu; ++y)
    for (int x = konecTextu - 8; x <= konecTextu; ++x)
      if (blizko(o.pixel(x, y), BarvaTextu, 60)) horni = std::min(horni, y), dolni = std::max(dolni, y);
  EXPECT_LT(dolni - horni, vyskaW / 2) << "the line ends with dots, not with letters";
}

TEST(KresliPanel, BezTlacitka) {
  StavPanelu s{"Ahoj", "", false, false, 7s};
  Obraz o(160, VyskaPanelu);
  kresliPanel(o.platno(), 160, VyskaPanelu, s);
  // Tolerance 0 is needed: the stripe differs from the button's colour by 24, 5 and 10, so the
  // default of 40 would count the stripe as button.
  EXPECT_EQ(pocetBarvy(o, {0, 0, 160, VyskaPanelu}, BarvaUkoncit, 0), 0);
  EXPECT_GT(pocetBarvy(o, {18, 10, 146, 38}, BarvaTextu), 30);
}

TEST(Dotaz, TlacitkaAZasahy) {
  Obraz o(SirkaDotazu, VyskaDotazu);
  kresliDotaz(o.platno(), SirkaDotazu, VyskaDotazu, "Servis Novák s.r.o.");
  ukaz(o, "dotaz");
  EXPECT_EQ(o.pixel(2, 100), BarvaPruhu);
  // The sampled points lie 2 px inside the buttons' left edges, clear of the centred captions, so
  // they show the plain fill.
  EXPECT_EQ(o.pixel(20, 78), BarvaNeutralni);
  EXPECT_EQ(o.pixel(20, 120), BarvaUkoncit);
  EXPECT_EQ(o.pixel(18, 170), BarvaNeutralni) << "the back button's frame";
  EXPECT_EQ(o.pixel(20, 170), BarvaPozadi);
  EXPECT_GT(pocetBarvy(o, {18, 16, 422, 42}, BarvaTextu), 50) << "the title";
  EXPECT_GT(pocetBarvy(o, {18, 44, 422, 66}, BarvaVedlejsi), 50) << "the text";
  EXPECT_GT(pocetBarvy(o, {18, 160, 422, 194}, BarvaVedlejsi), 10) << "Zpět";

  struct Pripad {
    int x, y;
    VolbaDotazu v;
  };
  // At a width of 440 the buttons span x = 18 to 421. The cases probe the first and last pixel
  // inside, the first one outside, and the gap between two buttons at y = 110.
  const Pripad pripady[] = {
      {18, 76, VolbaDotazu::Ukoncit},   {421, 109, VolbaDotazu::Ukoncit}, {17, 90, VolbaDotazu::Nic},
      {422, 90, VolbaDotazu::Nic},      {200, 110, VolbaDotazu::Nic},     {200, 118, VolbaDotazu::Odebrat},
      {200, 151, VolbaDotazu::Odebrat}, {200, 160, VolbaDotazu::Zpet},    {200, 194, VolbaDotazu::Nic},
      {5, 5, VolbaDotazu::Nic},
  };
  for (const auto& p : pripady) EXPECT_EQ(volbaDotazu(SirkaDotazu, p.x, p.y), p.v) << p.x << "," << p.y;
}

TEST(Dotaz, BezOrganizace) {
  Obraz a(SirkaDotazu, VyskaDotazu), b(SirkaDotazu, VyskaDotazu);
  kresliDotaz(a.platno(), SirkaDotazu, VyskaDotazu, "");
  kresliDotaz(b.platno(), SirkaDotazu, VyskaDotazu, "Servis Novák s.r.o.");
  // Only the band of the explanatory line is compared: the two dialogs differ just in that
  // sentence, which names the company or speaks of a technician in general.
  int rozdilu = 0;
  for (int y = 44; y < 66; ++y)
    for (int x = 18; x < 422; ++x) rozdilu += !(a.pixel(x, y) == b.pixel(x, y));
  EXPECT_GT(rozdilu, 50);
}

TEST(Zavoj, Alfa) {
  EXPECT_EQ(alfaZavoje(0), 110);
  EXPECT_EQ(alfaZavoje(15), 55);
  // Already 0 one pixel before the cut-off: the curve gives about 0.36 there, which rounds down.
  EXPECT_EQ(alfaZavoje(29), 0);
  EXPECT_EQ(alfaZavoje(30), 0);
  EXPECT_EQ(alfaZavoje(1), 110);  // ⌊109.64 + 0.5⌋
  EXPECT_EQ(alfaZavoje(2), 109);  // ⌊108.60 + 0.5⌋
  // The glow must not brighten again on its way inwards.
  for (int d = 1; d < 30; ++d) EXPECT_LE(alfaZavoje(d), alfaZavoje(d - 1));
}

// Two monitors side by side: each veil glows along all four edges of its own monitor.
TEST(Zavoj, DvaMonitory) {
  const std::vector<Rect> m = {{0, 0, 200, 100}, {200, 0, 400, 100}};
  auto alfa = [](const std::vector<std::uint32_t>& v, const Rect& okno, int x, int y) {
    // Turns desktop coordinates into an index of the row-major buffer, whose origin is the
    // window's corner, and keeps the top byte, the opacity.
    return v[static_cast<std::size_t>(y - okno.t) * okno.sirka() + (x - okno.l)] >> 24;
  };
  const auto levy = kresliZavoj(m, m[0]);
  const auto pravy = kresliZavoj(m, m[1]);
  // x = 199 and x = 200 meet at the seam of the two monitors, yet both glow fully, because
  // distance is measured within the monitor that contains the pixel.
  EXPECT_EQ(alfa(levy, m[0], 199, 50), 110u);
  EXPECT_EQ(alfa(levy, m[0], 0, 50), 110u);
  EXPECT_EQ(alfa(levy, m[0], 100, 0), 110u);
  EXPECT_EQ(alfa(levy, m[0], 100, 99), 110u);
  EXPECT_EQ(alfa(levy, m[0], 100, 50), 0u);
  EXPECT_EQ(alfa(pravy, m[1], 200, 50), 110u);
  EXPECT_EQ(alfa(pravy, m[1], 215, 50), 55u);
  EXPECT_EQ(alfa(pravy, m[1], 300, 50), 0u);
  // Premultiplied colour.
  EXPECT_EQ(levy[50 * 200], 110u << 24 | (220u * 110 / 255) << 16 | (38u * 110 / 255) << 8 | (38u * 110 / 255));
}

TEST(Zavoj, PrekryvajiciMonitorBerePrvni) {
  // A smaller monitor lying inside the first one: its pixels belong to the first.
  const std::vector<Rect> m = {{0, 0, 200, 100}, {50, 20, 150, 80}};
  // The window is the second monitor, but all its pixels also lie in the first, which comes
  // earlier in the list and so sets the distances.
  const auto v = kresliZavoj(m, m[1]);
  EXPECT_EQ(v[30 * 100] >> 24, 0u) << "(50, 50) lies on the second monitor's edge but 49 px inside the first";
  EXPECT_EQ(v[0] >> 24, alfaZavoje(20)) << "(50, 20) is 20 px from the first monitor's top edge";
}

}  // namespace
}  // namespace ukazatel
