// The overview (sekce 0): the support-number card with "Připojit", the own number with
// "Kopírovat", three stat tiles, the machines or groups worked with last, the version strip and
// the machine card.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/karta_stroje.hpp"
#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/seznam_stroju.hpp"
#include "okno/obrazovky/technik.hpp"

namespace okno {

namespace {

using platno::Zarovnani;

using tmava::Panel;

// The number is ready when all ten boxes hold a digit and the portal answers.
bool cisloPripraveno(const StavKresleni& s) {
  // An empty box holds the char 0, while a typed zero is the character '0' (48), so ten typed
  // zeros still count as complete.
  return s.portalDostupny && std::all_of(s.cislo.cislice.begin(), s.cislo.cislice.end(), [](char c) { return c != 0; });
}

// The code card; its right edge X1.
float kresliKartuKodu(Snimek& k, const Konzole& m) {
  StavKresleni& s = k.s;
  // From a content width of 945 the card leaves 336 on its right: a gap of 16 and the own-number
  // card of 320. With L = 268 and C = 992 it ends at 924; a narrower content lets it run to R.
  const float x1 = m.C >= 945 ? m.L + m.C - 336 : m.R;
  kresliKartu(k, {m.L, 116, x1, 220}, 12, Panel);
  const Obdelnik popisek{m.L + 20, 130, x1 - 20, 148};
  // One caption line serves three texts in falling priority: the warning hides the status, and the
  // status hides the fixed prompt.
  if (!s.cislo.zprava.prazdny())
    kresliText(k, fmt::format("⚠ {}", s.cislo.zprava.pohled()), slot::Text12, popisek, 0xF0913C);
  else if (const std::string_view stav = s.cislo.stav.pohled(); !stav.empty())
    kresliText(k, stav, slot::Text12, popisek, s.cislo.stavSelhani ? 0xF0913C : 0x8494A8);
  else kresliText(k, "ZÁKAZNÍK VÁM NADIKTOVAL KÓD", slot::Text12, popisek, 0x6B7C92);
  kresliPolickaKodu(k, polickaKodu(s.cislo), idy::PoleCisla, true, m.L + 20, 157, 33, 44, 2, 5, 13);

  const Obdelnik pripojit{x1 - 148, 146, x1 - 20, 190};
  if (cisloPripraveno(s)) {
    k.p.vyplnObd(obd(pripojit), 8, rgb(k.najeto() == idy::PripojitKodem ? 0x3A8DEF : 0x1E7BE8));
    kresliText(k, "Připojit", FormatTucny14, pripojit, 0xFFFFFF, Zarovnani::NaStred);
    k.z.zaregistruj(idy::PripojitKodem, pripojit);
  } else {
    // The dim button registers no id, so it can be neither hovered nor chosen; the tooltip takes
    // over its rectangle. A silent portal is reported before missing digits, because typing more
    // would not help then.
    k.p.vyplnObd(obd(pripojit), 8, rgb(0x12233A));
    kresliText(k, "Připojit", FormatTucny14, pripojit, 0x8FA3BC, Zarovnani::NaStred);
    k.z.pridejBublinu(pripojit, s.portalDostupny ? "Nejdřív opište celé desetimístné číslo."
                                                 : "Portál se neozývá, číslo teď nejde ověřit.");
  }
  return x1;
}

void kresliKopirovat(Snimek& k, const Obdelnik& o) {
  k.p.vyplnObd(obd(o), 8, rgb(k.najeto() == idy::KopirovatVlastniCislo ? 0x141B26 : 0x18202D));
  kresliText(k, "Kopírovat", slot::Text12, o, 0x8494A8, Zarovnani::NaStred);
  k.z.zaregistruj(idy::KopirovatVlastniCislo, o);
}

// The own-number card beside the code card (wide) or below it; the top G of the tiles.
float kresliVlastniCislo(Snimek& k, const Konzole& m, float x1) {
  const std::string_view cislo = k.s.kod.pohled();
  // The result is the bottom of whatever was drawn plus a gap of 16: 220 + 16 = 236 here and in
  // the wide layout, 288 + 16 = 304 when the own number has its own strip.
  if (cislo.empty()) return 236;
  if (m.C >= 945) {
    kresliKartu(k, {x1 + 16, 116, m.R, 220}, 12, Panel);
    kresliText(k, "MOJE ČÍSLO", slot::Text12, {x1 + 36, 130, m.R - 20, 148}, 0x6B7C92);
    // The text stops at R − 114, which is 8 before the copy button at R − 106, so a long number
    // stays clear of it.
    kresliText(k, cislo, FormatNadpis19, {x1 + 36, 170, m.R - 114, 202}, 0xC3CEDC);
    kresliKopirovat(k, {m.R - 106, 170, m.R - 20, 202});
    return 236;
  }
  kresliKartu(k, {m.L, 236, m.R, 288}, 12, Panel);
  kresliText(k, "MOJE ČÍSLO", slot::Text12, {m.L + 20, 236, m.L + 120, 288}, 0x6B7C92);
  kresliText(k, cislo, FormatTucny14, {m.L + 120, 236, m.R - 114, 288}, 0xC3CEDC);
  kresliKopirovat(k, {m.R - 106, 246, m.R - 20, 278});
  return 304;
}

void kresliDlazdiceUdaju(Snimek& k, const Konzole& m, float g) {
  const StavKresleni& s = k.s;
  // Three equal tiles share the width left by two gaps of 16: C = 992 gives 320 each. The last one
  // is placed back from R, so it ends flush with the cards above.
  const float t = (m.C - 32) / 3;
  kresliKartuUdaje(k, {m.L, g, m.L + t, g + 76}, "RELACE DNES", fmt::format("{}", s.relaciDnes), 0xF2F6FB);
  kresliKartuUdaje(k, {m.L + t + 16, g, m.L + 2 * t + 16, g + 76}, "ČAS U STROJŮ", s.prehledCas.pohled(), 0xF2F6FB);
  kresliKartuUdaje(k, {m.R - t, g, m.R, g + 76}, "STROJE K ZASTIŽENÍ",
                   fmt::format("{} / {}", s.strojuDostupnych, s.strojuCelkem), 0x3FC3FF);
}

}  // namespace

// Turns the recent ids into indexes of s.stroje, keeping their order. Only the first n entries of
// cil are written and valid. Ids 20, 0, 20, 99, 10 over rows with ids 10, 20, 30 give rows 1, 0.
int posledniRadky(const StavKresleni& s, std::array<int, MaxPoslednichRadku>& cil) {
  int n = 0;
  const int idu = std::clamp(s.pocetPoslednich, 0, MaxPosledni);
  for (int i = 0; i < idu && n < MaxPoslednichRadku; ++i) {
    const std::int32_t id = s.posledniStroje[static_cast<std::size_t>(i)];
    if (id == 0) continue;
    for (int r = 0; r < s.pocetStroju; ++r) {
      if (s.stroje[static_cast<std::size_t>(r)].id != id) continue;
      // The search covers only the n entries already filled; the zeros behind them would otherwise
      // look like row 0. The break below stops at the first row with the id, even when a later row
      // repeats it.
      if (std::find(cil.begin(), cil.begin() + n, r) == cil.begin() + n) cil[static_cast<std::size_t>(n++)] = r;
      break;
    }
  }
  return n;
}

// Every entry of radky must be a valid row index, as posledniRadky delivers. Rows of Beta, no
// customer, Alfa, Beta give the places of Beta and Alfa, so the result is 2.
int posledniSkupiny(const SeznamSkupin& skupiny, const StavKresleni& s, std::span<const int> radky,
                    std::array<int, MaxSkupinStroju>& cil) {
  int n = 0;
  for (const int r : radky) {
    // A place of 0 becomes −1 here and is skipped by the test below, which also drops repeats and
    // stops writing at MaxSkupinStroju.
    const int misto = skupiny.misto(s.stroje[static_cast<std::size_t>(r)].zakaznik.pohled()) - 1;
    if (misto >= 0 && n < MaxSkupinStroju && std::find(cil.begin(), cil.begin() + n, misto) == cil.begin() + n)
      cil[static_cast<std::size_t>(n++)] = misto;
  }
  return n;
}

void kresliPrehled(Snimek& k, const Konzole& m) {
  StavKresleni& s = k.s;
  // The cards are laid out as a chain: the code card's right edge places the own number, whose
  // result g places the tiles and everything below them.
  const float x1 = kresliKartuKodu(k, m);
  const float g = kresliVlastniCislo(k, m, x1);
  kresliDlazdiceUdaju(k, m, g);

  std::array<int, MaxPoslednichRadku> radky{};
  const int n = posledniRadky(s, radky);
  kresliText(k, "Naposledy", FormatNadpis19, {m.L, g + 92, m.R, g + 124}, 0xF2F6FB);
  if (n > 0) {
    const float x = m.L + k.p.zmer("Naposledy", format(FormatNadpis19)) + 12;
    kresliText(k, s.seznamSkupin ? "skupiny, u kterých jste byli" : "stroje, u kterých jste byli", slot::Text12,
               {x, g + 92, m.R, g + 124}, 0x6B7C92);
  }
  const SeznamSkupin skupiny = s.seberSkupiny();
  // The inner call runs first: the view switch is drawn from R, and the x it returns, less 10,
  // positions the group switch.
  kresliPrepinacSkupin(k, kresliPrepinacZobrazeni(k, m.R, g + 93, s.dlazdice) - 10, g + 93, s.seznamSkupin);
  const float y = g + 140;
  if (n > 0 && s.seznamSkupin) {
    std::array<int, MaxSkupinStroju> mista{};
    const int skupin = posledniSkupiny(skupiny, s, {radky.data(), static_cast<std::size_t>(n)}, mista);
    const std::span<const int> vybrane{mista.data(), static_cast<std::size_t>(skupin)};
    if (s.dlazdice) kresliDlazdice(k, m.L, y, m.C, skupiny, vybrane);
    else kresliSeznamPoSkupinach(k, m.L, y, m.C, skupiny, vybrane);
  } else if (n > 0 && s.dlazdice) {
    kresliDlazdiceStroju(k, m.L, y, m.C, "", skupiny, n,
                         std::span<const int>{radky.data(), static_cast<std::size_t>(n)});
  } else if (n > 0) {
    // The plain list shows only as many 48-high rows as fit, and at least one even in a very low
    // window. With H = 800 and y = 376, (800 − 376 − 108) / 48 = 6.58, so six rows.
    const int vejde = std::max(1, static_cast<int>(std::floor((m.H - y - 108) / 48)));
    const int ukazat = std::min(n, vejde);
    kresliSeznamStroju(k, m.L, y, m.C, "", skupiny, ukazat,
                       std::span<const int>{radky.data(), static_cast<std::size_t>(ukazat)});
  }
  // n is also 0 when recent ids exist but none matches a loaded row, so the first text can appear
  // even though ids are stored.
  if (n == 0) {
    const Obdelnik panel{m.L, y, m.R, y + 96};
    kresliKartu(k, panel, 12, 0x090F18);
    kresliText(k,
               s.pocetStroju > 0 ? "Zatím jste u žádného stroje nebyli.\nCelý seznam je v sekci Stroje."
                                 : "Zatím žádné bezobslužné stroje.\nTrvalý přístup si zapne zákazník sám — pošlete mu "
                                   "pozvánku.",
               slot::Text14, panel, 0x8494A8, Zarovnani::NaStred);
  }
  kresliPruhVerze(k, m.L, m.R, m.H);
  kresliKartuStroje(k, m.S, m.W - m.S, m.H);
}

}  // namespace okno
