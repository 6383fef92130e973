/*
 * Words the panel's text, sizes the panel to it, paints the panel, its end button and the end
 * dialog, and computes the veil's pixels. No state is kept between calls, so the text fits only
 * when sirkaPanelu and kresliPanel get the same StavPanelu. textPanelu feeds both measuring and
 * painting, and obdelnikVolby serves both kresliDotaz and the hit test in volbaDotazu, so a change
 * in either reaches both sides at once.
 */
#include "ukazatel/vzhled.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ukazatel {

using platno::Platno;
using platno::Rect;
using platno::Zarovnani;

std::string textPanelu(const StavPanelu& s) {
  // A negative duration is clamped to zero before the split, so the unsigned values cannot wrap.
  // Minutes are not carried into hours: 7389 s gives 123 and 9, shown as 123:09.
  const auto sekund = std::chrono::duration_cast<std::chrono::seconds>(s.od).count();
  const unsigned long long minut = static_cast<unsigned long long>(std::max<std::int64_t>(sekund, 0)) / 60;
  const unsigned long long zbytek = static_cast<unsigned long long>(std::max<std::int64_t>(sekund, 0)) % 60;
  const std::string_view pred = s.nahrava ? "Nahrává se · " : "";
  if (!s.organizace.empty()) return fmt::format("{}{} · připojen {}:{:02}", pred, s.organizace, minut, zbytek);
  return fmt::format("{}{} · {}:{:02}", pred, s.text, minut, zbytek);
}

int sirkaPanelu(Platno& merici, const StavPanelu& s) {
  int w = merici.sirkaTextu(textPanelu(s), PismoPanelu);
  if (s.nahrava) w += merici.sirkaTextu(ZnackaNahravaniSMezerou, PismoPanelu);
  if (s.sTlacitkem) w += 104;
  // The 34 covers the 18 px left and 14 px right margins of kresliPanel plus 2 px to spare. The
  // 104 for the button turns that right margin into 118, so the spare stays 2 px either way.
  w += 34;
  if (w < 161) w = 160;
  return std::min(w, 560);
}

void kresliPanel(Platno& p, int sirka, int vyska, const StavPanelu& s) {
  p.vypln({0, 0, sirka, vyska}, BarvaPozadi);
  p.vypln({0, 0, 4, vyska}, BarvaPruhu);
  Rect oblast{18, 0, sirka - (s.sTlacitkem ? 118 : 14), vyska};
  if (s.nahrava) {
    p.text(ZnackaNahravani, oblast, PismoPanelu, BarvaNahravani, Zarovnani::Vlevo);
    // The text starts after the mark and its space, the same width that sirkaPanelu added.
    oblast.l += p.sirkaTextu(ZnackaNahravaniSMezerou, PismoPanelu);
  }
  p.text(textPanelu(s), oblast, PismoPanelu, BarvaTextu, Zarovnani::Vlevo);
  if (s.sTlacitkem) {
    // Right and bottom are exclusive: 96 px wide, and 32 px high in a 48 px panel.
    const Rect t{sirka - 104, 8, sirka - 8, vyska - 8};
    p.vypln(t, BarvaUkoncit);
    p.text(TextUkoncit, t, PismoPanelu, BarvaTextu, Zarovnani::NaStred);
  }
}

void kresliTlacitko(Platno& p, int sirka, int vyska) {
  p.vypln({0, 0, sirka, vyska}, BarvaUkoncit);
  p.text(TextUkoncit, {0, 0, sirka, vyska}, PismoPanelu, BarvaTextu, Zarovnani::NaStred);
}

Rect obdelnikVolby(int sirka, VolbaDotazu v) {
  switch (v) {
    case VolbaDotazu::Ukoncit: return {18, 76, sirka - 18, 110};
    case VolbaDotazu::Odebrat: return {18, 118, sirka - 18, 152};
    case VolbaDotazu::Zpet: return {18, 160, sirka - 18, 194};
    case VolbaDotazu::Nic: break;
  }
  return {};
}

VolbaDotazu volbaDotazu(int sirka, int x, int y) {
  // The 8 px gaps between buttons belong to no choice, so y = 110 to 117 gives Nic.
  for (auto v : {VolbaDotazu::Ukoncit, VolbaDotazu::Odebrat, VolbaDotazu::Zpet}) {
    if (obdelnikVolby(sirka, v).obsahuje(x, y)) return v;
  }
  return VolbaDotazu::Nic;
}

void kresliDotaz(Platno& p, int sirka, int vyska, std::string_view organizace) {
  p.vypln({0, 0, sirka, vyska}, BarvaPozadi);
  p.vypln({0, 0, 4, vyska}, BarvaPruhu);
  p.text("Ukončit vzdálenou podporu?", {18, 16, sirka - 18, 42}, PismoNadpisu, BarvaTextu, Zarovnani::Vlevo);
  const std::string text = organizace.empty() ? std::string("K počítači je připojený technik servisní společnosti.")
                                              : fmt::format("K počítači je připojená společnost {}.", organizace);
  p.text(text, {18, 44, sirka - 18, 66}, PismoDotazu, BarvaVedlejsi, Zarovnani::Vlevo);
  const Rect a = obdelnikVolby(sirka, VolbaDotazu::Ukoncit);
  p.vypln(a, BarvaNeutralni);
  p.text("Ukončit jen tuto relaci", a, PismoPanelu, BarvaTextu, Zarovnani::NaStred);
  const Rect b = obdelnikVolby(sirka, VolbaDotazu::Odebrat);
  p.vypln(b, BarvaUkoncit);
  p.text("Ukončit a odebrat přístup společnosti", b, PismoPanelu, BarvaTextu, Zarovnani::NaStred);
  const Rect c = obdelnikVolby(sirka, VolbaDotazu::Zpet);
  p.vypln(c, BarvaPozadi);
  p.ramecek(c, BarvaNeutralni);
  p.text("Zpět", c, PismoPanelu, BarvaVedlejsi, Zarovnani::NaStred);
}

std::uint8_t alfaZavoje(int d) {
  if (d < 0 || d >= SirkaZavoje) return 0;
  const double t = static_cast<double>(d) / SirkaZavoje;
  // A smooth fall from 110 to 0, flat at both ends, rounded to the nearest integer. For d = 15, t
  // is 0.5 and the curve 0.5, so the result is 55.
  return static_cast<std::uint8_t>(std::floor((1 - t * t * (3 - 2 * t)) * 110 + 0.5));
}

std::vector<std::uint32_t> kresliZavoj(const std::vector<Rect>& monitory, const Rect& okno) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(okno.sirka()) * static_cast<std::size_t>(okno.vyska()), 0);
  for (int y = okno.t; y < okno.b; ++y) {
    for (int x = okno.l; x < okno.r; ++x) {
      auto m = std::find_if(monitory.begin(), monitory.end(), [&](const Rect& r) { return r.obsahuje(x, y); });
      if (m == monitory.end()) continue;
      // Right and bottom edges are exclusive, hence the - 1: the last column and row are at
      // distance 0, like the first.
      const int d = std::min({x - m->l, m->r - 1 - x, y - m->t, m->b - 1 - y});
      const std::uint32_t a = alfaZavoje(d);
      if (a == 0) continue;
      // Premultiplied colour scales each channel by the opacity: at a = 110 red is 220 * 110 / 255
      // = 94, green and blue 16.
      const std::uint32_t r = BarvaPruhu.r * a / 255, g = BarvaPruhu.g * a / 255, b = BarvaPruhu.b * a / 255;
      v[static_cast<std::size_t>(y - okno.t) * static_cast<std::size_t>(okno.sirka()) +
        static_cast<std::size_t>(x - okno.l)] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return v;
}

}  // namespace ukazatel
