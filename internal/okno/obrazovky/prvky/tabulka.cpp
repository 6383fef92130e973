// The console's table with its row buttons, the value line and the scrollbar.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cestina/cestina.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/prvky/nabidka.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

using tmava::Popredi, tmava::Druhotny, tmava::Tlumeny, tmava::Slaby, tmava::Akcent, tmava::Modra, tmava::Cara,
    tmava::Panel;

// The first `znaku` characters of s.
std::string_view prvnichZnakuBunky(std::string_view s, std::size_t znaku) {
  // dalsiZnak moves the index one whole character at a time, so the cut never falls inside a
  // multi-byte one. A string with fewer characters comes back whole, and the result is a view into
  // s.
  std::size_t i = 0;
  for (std::size_t n = 0; n < znaku && i < s.size(); ++n) zaklad::dalsiZnak(s, i);
  return s.substr(0, i);
}

// Reserves three bytes for each of the n units, then shrinks the string to the length
// kopirujJednotky reports.
std::string jednotek(std::string_view s, std::size_t n) {
  std::string b(3 * n, '\0');
  b.resize(zaklad::kopirujJednotky(s, n, b.data()));
  return b;
}

// One line shortened to the rectangle's width, so a long text never wraps into the next row.
float kresliRadekTextu(Snimek& k, std::string_view text, int f, const Obdelnik& o, std::uint32_t barva,
                       std::size_t buf = 128) {
  // The returned width is that of the shortened text, so a caller can put something right behind
  // what was really drawn, as kinds 7 and 9 do.
  const std::string t = zkratText(k.p, text, format(f), o.vpravo - o.vlevo, buf);
  kresliText(k, t, f, o, barva);
  return sirkaTextu(k, t, f);
}

struct Odznak {
  std::uint32_t pozadi, text;
};
// Kinds 3, 4 and 5 have their own colours; every other badge, 6 and 11 upwards included, shares
// the grey pair.
Odznak odznak(int druh) {
  switch (druh) {
    case 3: return {0x12251F, 0x3EDCB4};
    case 4: return {0x2E2412, 0xE9C46A};
    case 5: return {0x3A1A16, 0xFF9878};
    default: return {Cara, Druhotny};
  }
}
// Kinds 7 to 10 are left out because kresliBunku draws them in cases of their own. Any number from
// 11 up counts as a badge.
bool jeOdznak(int druh) { return (druh >= 3 && druh <= 6) || druh >= 11; }

std::uint32_t barvaBunky(BarvaRadku b) {
  switch (b) {
    case BarvaRadku::Chyba: return 0xE0574A;
    case BarvaRadku::Pozor: return 0xF0913C;
    case BarvaRadku::Uspech: return 0x3EDCB4;
    case BarvaRadku::Tlumena: return Tlumeny;
    case BarvaRadku::Vlastni0: break;
  }
  return Druhotny;
}

// The gap of 7 belongs to the glyph, so a cell without one starts its text at the very edge. A
// glyph 7 wide at x 30 puts the text at 44.
float sirkaGlyfu(Snimek& k, std::string_view glyf) { return glyf.empty() ? 0 : sirkaTextu(k, glyf, slot::Text14) + 7; }

// How wide a cell's content wants to be.
float potreba(Snimek& k, const BunkaTabulky& b) {
  // Chips are measured character by character, and each newline counts as 14, the gap kresliBunku
  // leaves between two chips.
  if (b.druh == 8) {
    float w = 0;
    for (std::size_t i = 0; i < b.text.size();) {
      const std::size_t od = i;
      zaklad::dalsiZnak(b.text, i);
      const std::string_view znak = b.text.substr(od, i - od);
      w += znak == "\n" ? 14 : sirkaTextu(k, znak, slot::Text14);
    }
    return w;
  }
  // An estimate from the first line alone: twice its width plus 36, without measuring the second
  // name. An empty first line asks for 24.
  if (b.druh == 7) {
    const std::string_view prvni = prvnichZnakuBunky(b.text.substr(0, b.text.find('\n')), 95);
    return prvni.empty() ? 24 : 36 + 2 * sirkaTextu(k, prvni, slot::Text12);
  }
  float w = sirkaTextu(k, b.text, b.druh == 0 ? FormatTucny14 : slot::Text14) + sirkaGlyfu(k, b.glyf);
  if (!b.varovani.empty()) w += 20;
  // Kind 9 indents its second line by the glyph, so the glyph counts in both lines; the wider line
  // decides.
  if (!b.druhyRadek.empty())
    w = std::max(w, sirkaTextu(k, b.druhyRadek, slot::Text12) + (b.druh == 9 ? sirkaGlyfu(k, b.glyf) : 0));
  return w;
}

// x and q are the cell's left and right limits and t is the row's top. Kinds without a case of
// their own fall to the badge branch at the end.
void kresliBunku(Snimek& k, const BunkaTabulky& b, float x, float t, float q) {
  const float bb = t + 48;
  switch (b.druh) {
    case 0:
    case 1:
    case 2:
      // The kind picks font and colour only for a single line; with a second line kinds 0, 1 and 2
      // look the same, bold above small.
      if (b.druhyRadek.empty()) {
        const int f = b.druh == 0 ? FormatTucny14 : slot::Text14;
        kresliRadekTextu(k, b.text, f, {x, t, q, bb}, b.druh == 0 ? Popredi : b.druh == 1 ? Druhotny : Tlumeny);
      } else {
        kresliRadekTextu(k, b.text, FormatTucny14, {x, t + 5, q, t + 27}, Popredi);
        kresliRadekTextu(k, b.druhyRadek, slot::Text12, {x, t + 25, q, t + 44}, Slaby);
      }
      return;
    case 7: {
      std::string spojene;
      // At most two names are joined, blank lines are skipped, and the result is the number left
      // over: "Eva\n\nJan\nPetr" gives "Eva  Jan" and 1. Text made only of newlines gives an empty
      // string and so the dash.
      const int dalsich = kresleniSpojRadky(b.text, 2, 192, spojene);
      if (spojene.empty()) {
        kresliText(k, "—", slot::Text14, {x, t, q, bb}, Tlumeny);
        return;
      }
      const float w = kresliRadekTextu(k, spojene, slot::Text12, {x, t, q, bb}, Druhotny, 192);
      if (dalsich > 0) {
        const std::string plus = fmt::format("+{}", dalsich);
        // Placed from the drawn width: names 48 wide at x 30 put the count at 30 + 48 + 8 = 86.
        const float px = x + w + 8;
        kresliText(k, plus, slot::Text12, {px, t, px + sirkaTextu(k, plus, slot::Text12) + 4, bb}, Tlumeny);
      }
      return;
    }
    case 8: {
      std::string_view zbyva = b.text;
      // A chip that starts left of q is drawn at its full width; chips that would start at q or
      // further right are dropped.
      while (x < q && !zbyva.empty()) {
        const std::size_t konec = zbyva.find('\n');
        const std::string_view radek = prvnichZnakuBunky(zbyva.substr(0, konec), 23);
        // The rest is moved on before the blank-line check below; otherwise its `continue` would
        // meet the same blank line for ever.
        zbyva = konec == std::string_view::npos ? std::string_view{} : zbyva.substr(konec + 1);
        if (radek.empty()) continue;
        const float w = sirkaTextu(k, radek, slot::Text14);
        kresliText(k, radek, slot::Text14, {x, t, x + w + 4, bb}, barvaGlyfu(k, radek));
        x += w + 14;
      }
      return;
    }
    case 9: {
      const float e = sirkaGlyfu(k, b.glyf);
      const bool dva = !b.druhyRadek.empty();
      const float bt = dva ? t + 5 : t, bd = dva ? t + 27 : bb;
      kresliText(k, b.glyf, slot::Text14, {x, bt, x + e, bd}, barvaZnaku(k, b.znak));
      // Keeps 28 free for the warning sign, 8 of gap and 20 of sign, so a long text is shortened
      // instead of pushing the sign out. The max with 0 below stops the rectangle from turning
      // inside out in a very narrow column.
      const float mez = (q - x) - e - (b.varovani.empty() ? 0 : 28);
      const float w =
          kresliRadekTextu(k, b.text, slot::Text14, {x + e, bt, x + e + std::max(mez, 0.0f), bd}, Druhotny, 64);
      if (!b.varovani.empty()) {
        // The sign follows the drawn text, not the column's edge: text at 44 and 28 wide puts it
        // at 80.
        const float vx = x + e + w + 8;
        const Obdelnik o{vx, bt, vx + 20, bd};
        kresliText(k, "⚠", slot::Text14, o, 0xF0913C);
        if (k.bubliny) k.z.pridejBublinu(o, b.varovani);
      }
      if (dva) kresliRadekTextu(k, b.druhyRadek, slot::Text12, {x + e, t + 25, q, t + 44}, Slaby, 48);
      return;
    }
    case 10: kresliRadekTextu(k, b.text, slot::Text14, {x, t, q, bb}, barvaBunky(b.barva)); return;
    default: {
      if (!jeOdznak(b.druh) || b.text.empty()) return;
      const Odznak o = odznak(b.druh);
      // 22 high with 13 above and below in the 48 row, so the radius of 11 makes round ends. A
      // text 24 wide at x 30 in a row starting at 60 gives 30, 73, 76, 95.
      const Obdelnik r{x, t + 13, x + sirkaTextu(k, b.text, slot::Text12) + 22, t + 35};
      k.p.vyplnObd(obd(r), 11, rgb(o.pozadi));
      kresliText(k, b.text, slot::Text12, r, o.text, platno::Zarovnani::NaStred);
    }
  }
}

// A row's rectangle filled at opacity a.
void vyplnRadek(Snimek& k, const Obdelnik& o, std::uint32_t barva, float a) {
  // The opacity is set between saving and restoring the canvas state, so it does not carry over to
  // whatever is drawn next.
  k.p.uloz();
  k.p.pruhlednost(a);
  k.p.vyplnObd(obd(o), 0, rgb(barva));
  k.p.obnov();
}

// Column widths: natural widths from titles and cells, then the spare space by weight, or all
// scaled down to fit.
std::vector<float> sirkySloupcu(Snimek& k, std::span<const SloupecTabulky> sloupce, std::span<const BunkaTabulky> bunky,
                                int radku, float mista) {
  const std::size_t n = sloupce.size();
  std::vector<float> w(n);
  for (std::size_t c = 0; c < n; ++c) {
    w[c] = sirkaTextu(k, sloupce[c].titulek, slot::Text12) + 16;
    for (int r = 0; r < radku; ++r) {
      // Cells lie row after row, so row r, column c is at r · n + c. A span shorter than the table
      // is allowed; absent cells ask for no width.
      const std::size_t i = static_cast<std::size_t>(r) * n + c;
      if (i < bunky.size()) w[c] = std::max(w[c], potreba(k, bunky[i]) + 16);
    }
  }
  float celkem = 0, vah = 0;
  for (std::size_t c = 0; c < n; ++c) celkem += w[c], vah += sloupce[c].vaha;
  // Spare space goes by weight: 560 of room, natural widths of 44 each and weights 1, 1, 2 leave
  // 428 to share, giving 151, 151 and 258. With a zero weight sum the natural widths stay, which
  // also avoids dividing by zero.
  if (celkem < mista) {
    if (vah > 0)
      for (std::size_t c = 0; c < n; ++c) w[c] += sloupce[c].vaha * (mista - celkem) / vah;
  } else if (celkem > 0) {
    // When the columns do not fit, weights play no part and all shrink by one factor: 44 · 60 /
    // 132 = 20.
    for (float& x : w) x *= mista / celkem;
  }
  return w;
}

}  // namespace

// The colour comes from the row's state, not from the glyph drawn, so another glyph for the same
// state keeps its colour.
std::uint32_t barvaZnaku(const Snimek& k, ZnakRadku znak) {
  switch (znak) {
    case ZnakRadku::Zapnuto:
    case ZnakRadku::Hotovo: return k.barva(Role::Uspech);
    case ZnakRadku::Probiha: return k.barva(Role::Varovani);
    case ZnakRadku::Selhani: return k.barva(Role::Chyba);
    case ZnakRadku::Vypnuto:
    case ZnakRadku::Zadny: break;
  }
  return k.barva(Role::TlumenyText);
}

// Only the first character decides, so a whole chip such as "✕ Chyba" can be passed in; a
// character without a role is muted.
std::uint32_t barvaGlyfu(const Snimek& k, std::string_view text) {
  if (text.empty()) return k.barva(Role::TlumenyText);
  std::size_t i = 0;
  zaklad::dalsiZnak(text, i);
  return k.barva(rolePriznaku(text.substr(0, i)).value_or(Role::TlumenyText));
}

// The header takes 40 and each row 48. Within a row the order matters: highlight, hover, cells,
// buttons, and last the fade that must cover them all. Rows and buttons register their ids while
// being drawn.
void kresliTabulku(Snimek& k, float x, float y, float sirka, std::span<const SloupecTabulky> sloupce,
                   std::span<const BunkaTabulky> bunky, std::span<const RadekTabulky> radky) {
  const int radku = static_cast<int>(radky.size());
  const float R = x + sirka;
  const Obdelnik panel{x, y, R, y + vyskaTabulky(radku)};
  k.p.vyplnObd(obd(panel), 12, rgb(Panel));
  k.p.obrysObd(obd(panel), 12, 1, rgb(Cara));
  if (sloupce.empty()) return;

  // The first row alone decides whether the whole table is laid out without an action column.
  const bool celyPrvni = radku > 0 && radky[0].celyRadek;
  const bool akce = std::ranges::any_of(radky, [](const RadekTabulky& r) { return !r.akce.empty(); });
  const bool sledovat = std::ranges::any_of(radky, [](const RadekTabulky& r) { return r.idSledovat != 0; });
  // 20 of padding on each side. After that either 34 goes for whole-row buttons, or 112 for the
  // action column and 94 more once any row has a watch id.
  float mista = sirka - 40;
  if (celyPrvni) mista -= 34;
  else if (akce) mista -= sledovat ? 112 + 94 : 112;
  const bool sloupecAkci = !celyPrvni && akce;
  const std::vector<float> w = sirkySloupcu(k, sloupce, bunky, radku, mista);

  float cx = x + 20;
  for (std::size_t c = 0; c < sloupce.size(); ++c) {
    const std::string titulek = cestina::velkaPismena(jednotek(sloupce[c].titulek, 31));
    kresliText(k, titulek, slot::Text12, {cx, y, cx + w[c], y + 40}, Slaby);
    cx += w[c];
  }
  k.p.vyplnObd({x + 1, y + 40, R - 1, y + 41}, 0, rgb(Cara));

  for (int r = 0; r < radku; ++r) {
    const RadekTabulky& rd = radky[static_cast<std::size_t>(r)];
    const float t = y + 40 + 48.0f * static_cast<float>(r), b = t + 48;
    // A whole-row button hovers under its action's id, other rows under their own. A row with
    // neither borrows an inert id by its index so that it still lights up; past the last inert id
    // it stays at 0 and is not registered.
    int h = rd.celyRadek && rd.idAkce != 0 ? rd.idAkce : rd.idRadku;
    if (h == 0 && r < idy::NecinnyRadek.pocet) h = idy::NecinnyRadek(r);
    const Obdelnik radek{x + 1, t, R - 1, b};
    if (rd.zvyrazneno) k.p.vyplnObd(obd(radek), 0, rgb(0x2A2214));
    if (h != 0 && h == k.najeto()) vyplnRadek(k, radek, Modra, rd.zvyrazneno ? 0.12f : 0.18f);  // no id: never
    if (h != 0) {
      // The row's area ends before its buttons, so the two do not compete for the mouse: 4 short
      // of the action button at R − 122, or 8 short of the watch button at R − 216.
      const float e = !sloupecAkci || rd.celyRadek ? R - 1 : rd.idSledovat != 0 ? R - 224 : R - 126;
      k.z.zaregistruj(h, {x + 1, t, e, b});
    }
    cx = x + 20;
    for (std::size_t c = 0; c < sloupce.size(); ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * sloupce.size() + c;
      if (i < bunky.size()) kresliBunku(k, bunky[i], cx, t, cx + w[c] - 12);
      cx += w[c];
    }
    if (!rd.celyRadek) {
      kresliTlacitkoAkce(k, {R - 122, t + 9, R - 20, b - 9}, rd);
      kresliTlacitkoSledovat(k, {R - 216, t + 9, R - 130, b - 9}, rd.idSledovat);
    }
    // The panel's colour is laid over the finished row, so a low value hides more: 50 covers half,
    // 10 covers nine tenths. 0 and 100 leave the row as it is.
    if (rd.vybledni >= 1 && rd.vybledni <= 99) vyplnRadek(k, radek, Panel, 1 - static_cast<float>(rd.vybledni) / 100);
    if (r + 1 < radku) k.p.vyplnObd({x + 20, b, R - 20, b + 1}, 0, rgb(Cara));
  }
}

void kresliTlacitkoAkce(Snimek& k, const Obdelnik& o, const RadekTabulky& r) {
  if (r.akce.empty()) return;
  std::uint32_t popisek = Slaby;
  // An action without an id is drawn just like a disabled one. Neither is registered; a tooltip is
  // offered instead when tooltips are on.
  if (!r.zakazano && r.idAkce != 0) {
    const bool najeto = k.najeto() == r.idAkce;
    if (r.primarni) {
      k.p.vyplnObd(obd(o), 8, rgb(najeto ? 0x3A8DEF : Modra));
      popisek = 0xFFFFFF;
    } else {
      k.p.obrysObd(obd(o), 8, 1, rgb(najeto ? Modra : Cara));
      popisek = najeto ? Akcent : Druhotny;
    }
    k.z.zaregistruj(r.idAkce, o);
  } else {
    k.p.obrysObd(obd(o), 8, 1, rgb(Cara));
    if (k.bubliny) k.z.pridejBublinu(o, r.bublina);
  }
  kresliText(k, r.akce, slot::Text12, o, popisek, platno::Zarovnani::NaStred);
}

void kresliTlacitkoSledovat(Snimek& k, const Obdelnik& o, int id) {
  if (id == 0) return;
  const bool najeto = k.najeto() == id;
  k.p.obrysObd(obd(o), 8, 1, rgb(najeto ? Modra : Cara));
  kresliText(k, "Sledovat", slot::Text12, o, najeto ? Akcent : Druhotny, platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, o);
}

// Connecting and other actions share one id range, so index 7 gives 1972 for both. The 0 for no
// action makes kresliTlacitkoAkce draw a disabled button.
int idAkce(DruhTlacitka druh, int index) {
  switch (druh) {
    case DruhTlacitka::Otevrit: return idy::OtevritStroj(index);
    case DruhTlacitka::Pripojit:
    case DruhTlacitka::Jine: return idy::JinaAkceStroje(index);
    case DruhTlacitka::Zadne: break;
  }
  return 0;
}

void kresliRadekHodnot(Snimek& k, float x, float y, float vpravo, std::span<const std::string_view> texty,
                       std::span<const std::uint32_t> barvy) {
  if (texty.empty()) {
    kresliText(k, "—", slot::Text12, {x, y, vpravo, y + 18}, Slaby);
    return;
  }
  constexpr std::string_view Oddelovac = "  •  ";
  const float oddelovac = sirkaTextu(k, Oddelovac, slot::Text12);
  for (std::size_t i = 0; i < texty.size() && x < vpravo; ++i) {
    if (i > 0) {
      // A separator is drawn only if 24 remain after it for the next value, so the line does not
      // end in a bare dot. After a value ending at 12, a separator of 30 needs a right edge of at
      // least 66.
      if (vpravo < x + oddelovac + 24) break;
      kresliText(k, Oddelovac, slot::Text12, {x, y, x + oddelovac, y + 18}, Slaby);
      x += oddelovac;
    }
    const std::string t = zkratText(k.p, texty[i], format(slot::Text12), vpravo - x, 256);
    kresliText(k, t, slot::Text12, {x, y, vpravo + 2, y + 18}, i < barvy.size() ? barvy[i] : Druhotny);
    x += sirkaTextu(k, t, slot::Text12);
  }
}

void kresliPosuvnik(Snimek& k, float x, float nahore, float viditelna, float obsah, float posun, float maxPosun) {
  const float od = nahore + 8, po = nahore + viditelna - 8;
  // A maxPosun of 0 means everything fits. Leaving here also protects both divisions below.
  if (obsah <= 0 || maxPosun <= 0 || od >= po) return;
  k.p.vyplnObd({x, od, x + 4, po}, 2, rgb(Cara));
  const float draha = po - od;
  // The thumb takes the visible share of the track: 200 of 400 on a track of 184 gives 92, and
  // very long contents stop at 24.
  const float delka = std::max(24.0f, viditelna / obsah * draha);
  // The thumb travels only the track less its own length, so at the largest offset its lower end
  // meets the track's end.
  const float vrch = od + std::clamp(posun, 0.0f, maxPosun) / maxPosun * (draha - delka);
  k.p.vyplnObd({x, vrch, x + 4, vrch + delka}, 2, rgb(Slaby));
}

}  // namespace okno
