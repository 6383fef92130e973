/*
 * Draws the small controls the screens share and prepares their texts. A control typically picks
 * its colours by comparing its id with the hovered one, draws through `kresliText`, and registers
 * the very rectangle it drew, so clicks match the picture. The text helpers cut only at character
 * starts, found by walking the UTF-8. Sizes are in design units.
 */
#include "okno/obrazovky/prvky/prvky.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "okno/zasahy/idy.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

// Byte offsets where each character of s starts.
std::vector<std::size_t> zacatkyZnaku(std::string_view s) {
  std::vector<std::size_t> z;
  for (std::size_t i = 0; i < s.size();) {
    z.push_back(i);
    zaklad::dalsiZnak(s, i);
  }
  return z;
}

// The limit counts one unit more than is copied: 5 lets through at most 4. Zero returns early
// because `jednotek - 1` would wrap around. The buffer starts at three bytes a unit and shrinks to
// the length actually written.
std::string zkopirujJednotky(std::string_view s, std::size_t jednotek) {
  if (jednotek == 0) return {};
  std::string buf(3 * (jednotek - 1), '\0');
  buf.resize(zaklad::kopirujJednotky(s, jednotek - 1, buf.data()));
  return buf;
}

}  // namespace

void kresliText(Snimek& k, std::string_view text, int s, const Obdelnik& o, std::uint32_t barva, platno::Zarovnani z) {
  if (text.empty()) return;
  // In the icon slot, a text of exactly one character is first tried as a drawn path; anything
  // `kresliIkonu` does not know falls through to ordinary text.
  if (s == slot::Ikony) {
    std::size_t i = 0;
    const std::int32_t kod = zaklad::dalsiZnak(text, i);
    if (i == text.size() && kod > 0 && kresliIkonu(k.p, static_cast<char32_t>(kod), o, barva)) return;
  }
  k.p.textVObd(text, obd(o), format(s), rgb(barva), z);
}

std::string zkratText(platno::Platno& p, std::string_view zdroj, const platno::Pismo& f, float mez,
                      std::size_t jednotek) {
  std::string text = zkopirujJednotky(zdroj, jednotek);
  if (p.zmer(text, f) <= mez) return text;
  const std::vector<std::size_t> znaky = zacatkyZnaku(text);
  // A single character cannot be shortened, so it is returned even when it is wider than `mez`.
  if (znaky.size() < 2) return text;
  auto sTrojteckou = [&](std::size_t k) { return std::string(text.substr(0, znaky[k])) + "…"; };
  // The longest start k (1 ≤ k < length) that fits with "…"; a start only grows wider, so the
  // search halves instead of trying every length from the longest down.
  std::size_t nejvic = 1, od = 2, po = znaky.size() - 1;
  // `nejvic` starts at 1 without being measured, so the result keeps one character and "…" even if
  // those do not fit. With 90 characters of 7 units and a limit of 276, 38 and "…" measure 273 and
  // fit, 39 would need 280.
  while (od <= po) {
    const std::size_t k = od + (po - od) / 2;
    if (p.zmer(sTrojteckou(k), f) <= mez) {
      nejvic = k, od = k + 1;
    } else {
      // `k` is at least 2 here, so the unsigned `po` cannot drop below 1.
      po = k - 1;
    }
  }
  return sTrojteckou(nejvic);
}

// `y` is the middle of the chip, which is 30 high; a text 42 wide makes it 81 wide. The returned
// right edge lets the caller place the next chip.
float kresliCip(Snimek& k, float x, float y, std::string_view text, bool vybrano, int id) {
  const float w = k.p.zmer(text, format(slot::Polotucne12)) + 39;
  const Obdelnik r{x, y - 15, x + w, y + 15};
  // Id 0 is left out so that a chip without an id never counts as the open menu's anchor.
  const bool otevreny = id != 0 && id == k.s.kotvaNabidky;
  const std::uint32_t vypln = vybrano                        ? k.barva(Role::VybraneTonovani)
                              : otevreny || id == k.najeto() ? k.barva(Role::Plocha)
                                                             : k.barva(Role::Pozadi);
  k.p.vyplnObd(obd(r), 7, rgb(vypln));
  k.p.obrysObd(obd(r), 7, 1, rgb(vybrano ? 0x1E7BE8 : k.barva(Role::Cara)));
  kresliText(k, text, slot::Polotucne12, {x + 12, r.nahore, r.vpravo - 18, r.dole},
             k.barva(vybrano ? Role::Akcent : Role::Text));
  kresliText(k, "▾", slot::Text11, {r.vpravo - 20, r.nahore, r.vpravo - 6, r.dole}, k.barva(Role::TlumenyText),
             platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, r);
  // The open menu takes its position from this rectangle, so it has to be refreshed whenever the
  // chip is painted, before the menu is laid out.
  if (otevreny) k.s.obdelnikKotvy = r;
  return r.vpravo;
}

void kresliPlneTlacitko(Snimek& k, int id, const Obdelnik& r, std::string_view text, std::uint32_t vypln,
                        std::uint32_t najeta, std::uint32_t barvaTextu, float polomer, float posunTextu) {
  k.p.vyplnObd(obd(r), polomer, rgb(id == k.najeto() ? najeta : vypln));
  kresliText(k, text, slot::Polotucne12, {r.vlevo, r.nahore + posunTextu, r.vpravo, r.dole}, barvaTextu,
             platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, r);
}

// Eight dots on a circle of radius 34, the first at the top. The dot at `faze` is opaque, and
// opacity falls with the distance from it down to about 0.26.
void kresliCekani(Snimek& k, float x, float y, std::string_view popisek, int faze) {
  constexpr double pi = std::numbers::pi;
  k.p.uloz();
  for (int i = 0; i < 8; ++i) {
    const double uhel = i * 2 * pi / 8 - pi / 2;
    // The second modulo keeps the distance within 0 to 7 when `faze` exceeds `i`: for i = 0 and
    // faze = 3, −3 becomes 5.
    const int odstup = ((i - faze) % 8 + 8) % 8;
    k.p.pruhlednost(0.15f + 0.85f * static_cast<float>(8 - odstup) / 8);
    k.p.vyplnKruh(x + 34 * static_cast<float>(std::cos(uhel)), y + 34 * static_cast<float>(std::sin(uhel)), 5.5f,
                  rgb(0x1E7BE8));
  }
  k.p.obnov();
  kresliText(k, popisek, slot::Text12, {x - 300, y + 52, x + 300, y + 82}, k.barva(Role::DruhotnyText),
             platno::Zarovnani::NaStred);
}

// Joins the first `n` non-empty lines with two spaces, each cut to 95 characters, and returns how
// many non-empty lines were left out. "a\n\nb\nc" with n = 2 gives "a  b" and returns 1. The final
// cut to `jednotek` does not change that count.
int kresleniSpojRadky(std::string_view text, int n, std::size_t jednotek, std::string& vystup) {
  vystup.clear();
  int neprazdnych = 0, pripojeno = 0;
  std::size_t od = 0;
  while (od <= text.size()) {
    std::size_t konec = text.find('\n', od);
    if (konec == std::string_view::npos) konec = text.size();
    const std::string_view radek = text.substr(od, konec - od);
    od = konec + 1;
    if (radek.empty()) continue;
    ++neprazdnych;
    // Goes on through the remaining lines, since the return value needs their number.
    if (pripojeno >= n) continue;
    if (!vystup.empty()) vystup += "  ";
    const std::vector<std::size_t> znaky = zacatkyZnaku(radek);
    vystup += znaky.size() > 95 ? radek.substr(0, znaky[95]) : radek;
    ++pripojeno;
  }
  vystup = zkopirujJednotky(vystup, jednotek);
  return neprazdnych - pripojeno;
}

bool kresliIkonu(platno::Platno& p, char32_t kod, const Obdelnik& box, std::uint32_t barva) {
  // The glyphs fill a 10-unit square; strokes one unit wide on half units stay sharp at scale 1.
  const float cx = std::round((box.vlevo + box.vpravo) / 2) + 0.5f;
  // A box from 0 to 30 gives a centre of 15.5 and strokes between 10.5 and 20.5.
  const float cy = std::round((box.nahore + box.dole) / 2) + 0.5f;
  const float l = cx - 5, t = cy - 5, r = cx + 5, b = cy + 5;
  platno::Cesta c;
  switch (kod) {
    case IkonaMinimalizovat: c.presun(l, cy).cara(r, cy); break;
    case IkonaMaximalizovat: c.presun(l, t).cara(r, t).cara(r, b).cara(l, b).uzavri(); break;
    case IkonaObnovit:
      c.presun(l, t + 2).cara(r - 2, t + 2).cara(r - 2, b).cara(l, b).uzavri();
      c.presun(l + 2, t + 2).cara(l + 2, t).cara(r, t).cara(r, b - 2).cara(r - 2, b - 2);
      break;
    case IkonaZavrit: c.presun(l, t).cara(r, b).presun(r, t).cara(l, b); break;
    // Nothing has been drawn yet, so the caller can still fall back to text.
    default: return false;
  }
  p.tahniCestu(c, 1, rgb(barva));
  return true;
}

void kresliZavreniUpozorneni(Snimek& k, const Obdelnik& o, std::uint32_t najeto, std::uint32_t barva) {
  kresliText(k, "✕", slot::Text12, o, k.najeto() == idy::ZavritUpozorneni ? najeto : barva, platno::Zarovnani::NaStred);
  k.z.zaregistruj(idy::ZavritUpozorneni, o);
  k.z.pridejBublinu(o, "Zavřít upozornění");
}

}  // namespace okno
