// Screens 9 and 12: the customer's settings page and the technicians who have permanent access.
#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zadost.hpp"
#include "okno/obrazovky/zakaznik_b.hpp"
#include "zaklad/utf8.hpp"

namespace okno::zakaznik {

using platno::Zarovnani;

// The rows are stacked by the running y: kresliRadekNastaveni returns the top for the next row, so
// a row that is left out or grows taller moves those below it with no other change.
void kresliNastaveniZakaznika(Snimek& k) {
  const StavKresleni& s = k.s;
  kresliZpet(k, idy::ZpetZNastaveni);
  kresliText(k, "Nastavení", Nadpis24, {26, 48, 434, 80}, Inkoust);
  k.p.vyplnObd({26, 96, 434, 97}, 0, rgb(Cara));

  float y = 97;
  if (s.trvaly)
    y = kresliRadekNastaveni(k, idy::KdoMaPristupOtevrit, y, "Kdo má přístup",
                             "Jména techniků, kteří se smí připojit, a kdy tu byli naposledy.", "Ukázat", true);
  if (s.trvaly)
    y = kresliRadekNastaveni(
        k, idy::ZrusitNastaveni, y, "Bezobslužný přístup",
        s.souhrnPristupu.prazdny() ? "Kdo se smí připojit a co pak smí" : s.souhrnPristupu.pohled(), "Nastavit", true);
  else
    y = kresliRadekNastaveni(k, idy::ZrusitNastaveni, y, "Bezobslužný přístup",
                             "Technik se připojí, i když u počítače nejste. Vy určíte, co smí.", "Zapnout", true);
  // Without the program installed there is nothing to start or remove: no action, no click.
  const bool instalace = s.zakaznikNainstalovano;
  y = kresliRadekNastaveni(
      k, idy::PrepnoutSpousteni, y, "Spouštět po přihlášení",
      instalace ? "Aby byl počítač k zastižení hned po zapnutí." : "Jde zapnout až po nainstalování do počítače.",
      !instalace                      ? ""
      : s.zakaznikSpustitPoPrihlaseni ? "Zapnuto"
                                      : "Vypnuto",
      instalace);
  kresliRadekNastaveni(k, idy::Odinstalovat, y, "Odebrat Vorlanex z počítače",
                       instalace ? "Smaže program i zástupce. Trvalý přístup tím skončí."
                                 : "Program v počítači usazený není, není co odebírat.",
                       instalace ? "Odebrat" : "", instalace);
}

namespace {

// The index is the right's bit in maska and also its offset in KdoPravo(4 * j + r), so reordering
// the names would put labels on the wrong rights. A mask of 0b0101 marks Soubory and Instalace.
constexpr std::array<std::string_view, 4> NazvyPrav{"Soubory", "Restart", "Instalace", "Nahrávání"};

// Draws technician j's card with its top at o, which may lie outside the visible area while
// scrolled. j must be a valid index into kdoMaPristup; the caller clamps the count. The card is
// 100 high and the caller steps by 108, which leaves a gap of 8.
void kresliKartuTechnika(Snimek& k, int j, float o) {
  const KdoMaPristup& t = k.s.kdoMaPristup[j];
  k.p.vyplnObd({26, o, 434, o + 100}, 14, rgb(Bila));
  k.p.obrysObd({26, o, 434, o + 100}, 14, 1, rgb(OkrajKarty));
  k.p.vyplnKruh(56, o + 29, 16, rgb(Inkoust));
  kresliText(k, inicialy(t.jmeno.pohled()), Tucne14, {40, o + 13, 72, o + 45}, Inicialy, Zarovnani::NaStred);

  // Removing is undone by the same button.
  const int akce = idy::KdoOdebrat(j);
  const Obdelnik tlacitko{324, o + 12, 420, o + 42};
  const std::uint32_t barvaAkce = t.odebran ? Akcent : Pozor;
  if (k.najeto() == akce) k.p.vyplnObd(obd(tlacitko), 8, rgb(OkrajKarty));
  k.p.obrysObd(obd(tlacitko), 8, 1, rgb(barvaAkce));
  kresliText(k, t.odebran ? "Vrátit" : "Odebrat", Polotucne11, tlacitko, barvaAkce, Zarovnani::NaStred);
  // The ring lies 3 units outside the button, so its radius is the button's 8 plus 3; the chips
  // pair 13 with 16 in the same way.
  kruhFokusu(k, akce, rozsir(tlacitko, 3), 11);
  k.z.zaregistruj(akce, tlacitko);

  kresliText(k, t.jmeno.pohled(), Polotucne14, {84, o + 12, 312, o + 32}, t.odebran ? Tlumena : Inkoust);
  const Obdelnik radek{84, o + 33, 312, o + 51};
  if (t.odebran) kresliText(k, "přístup odebrán — připojit se nemůže", Text11, radek, Pozor);
  else kresliText(k, t.naposledy.prazdny() ? "zatím se nepřipojil" : t.naposledy.pohled(), Text11, radek, Tlumena);

  // A chip is as wide as its label with "✓ " whether the right is set or not, so toggling never
  // moves the chips.
  float x = 84;
  for (int r = 0; r < 4; ++r) {
    const std::string sFajfkou = fmt::format("✓ {}", NazvyPrav[r]);
    // With 9 characters of 5.5 units the chip is 49.5 + 24 = 73.5 wide, from 84 to 157.5, and the
    // next one starts at 165.5.
    const float w = k.p.zmer(sFajfkou, format(Text11));
    const Obdelnik cip{x, o + 62, x + w + 24, o + 88};
    const bool ma = (t.maska >> r & 1) != 0;
    const std::string_view popisek = ma ? std::string_view(sFajfkou) : NazvyPrav[r];
    const int id = idy::KdoPravo(4 * j + r);
    // A removed technician's chips still show the stored rights but register no id, so they take
    // no clicks until access is given back.
    if (t.odebran) {
      k.p.obrysObd(obd(cip), 13, 1, rgb(OkrajKarty));
      kresliText(k, popisek, Text11, cip, Tlumena, Zarovnani::NaStred);
    } else {
      if (ma) k.p.vyplnObd(obd(cip), 13, rgb(Akcent));
      else k.p.obrysObd(obd(cip), 13, 1, rgb(k.najeto() == id ? Akcent : OkrajKarty));
      kresliText(k, popisek, Text11, cip, ma ? Bila : Druhotna, Zarovnani::NaStred);
      kruhFokusu(k, id, rozsir(cip, 3), 16);
      k.z.zaregistruj(id, cip);
    }
    x += w + 24 + 8;
  }
}

}  // namespace

// Needs the state writable: the paint measures the content and leaves the scroll limit and the
// clamped offset in it.
void kresliKdoMaPristup(Snimek& k) {
  StavKresleni& s = k.s;
  kresliZpet(k, idy::NastaveniZakaznika);
  kresliText(k, "Trvalý přístup je zapnutý", Nadpis24, {26, 48, 434, 80}, Inkoust);
  // A change that failed is told here, where it was made.
  if (s.hlaskaPristupu.prazdny())
    kresliText(k, "Tenhle počítač smí na dálku spravovat:", Text11, {26, 84, 434, 104}, Druhotna);
  else kresliText(k, s.hlaskaPristupu.pohled(), Text11, {26, 84, 434, 104}, Pozor);

  // Cards, the default rights and the cancel button scroll between the subtitle and the footer,
  // so every technician can be removed however many there are.
  const Obdelnik oblast{20, 108, 440, 466};
  // Keeps the card loop within the list's maximum and treats a negative count as an empty list.
  const int technici = std::clamp(s.pocetKdoMaPristup, 0, MaxKdoMaPristup);
  // Paints the content shifted up by posun and returns its end with the shift taken back out, so
  // the scroll limit comes out the same at any offset.
  auto kresli = [&](float posun) {
    float o = 112 - posun;
    if (technici == 0) {
      k.p.vyplnObd({26, o, 434, o + 56}, 14, rgb(Bila));
      k.p.obrysObd({26, o, 434, o + 56}, 14, 1, rgb(OkrajKarty));
      kresliText(k, "Zatím nikdo — seznam se nepodařilo načíst.", Text14, {42, o + 18, 418, o + 42}, Druhotna);
      o += 56;
    }
    for (int j = 0; j < technici; ++j, o += 108) kresliKartuTechnika(k, j, o);
    const float b =
        kresliRadekNastaveni(k, idy::OtevritPristup, o + 8, "Výchozí práva",
                             s.kdoMaPristupText.prazdny() ? "Nedovoláme se serveru, takže nevím, co teď platí."
                                                          : s.kdoMaPristupText.pohled(),
                             "Změnit", true);
    // 412 is shifted by posun just as b already is; otherwise the button would stay put while the
    // cards scroll. With three cards the default-rights row starts at 444, b is 504 and the button
    // lands at 516.
    const float t = std::max(412.0f - posun, b + 12);
    kresliVedlejsiTlacitko(k, idy::ZrusitTrvalyNastaveni, "Zrušit trvalý přístup úplně", {26, t, 434, t + 46}, Pozor);
    return t + 46 + 4 + posun;  // the content's end at offset 0
  };
  // The canvas clip and the hit table's clip cover the same area and are both undone after the
  // paint. Without the second, a button scrolled out of sight could still take clicks over the
  // heading or the footer.
  k.p.uloz();
  k.p.orez(obd(oblast));
  k.z.nastavKlip(oblast);
  const float posun = s.posunKdoMaPristup;
  const float konec = kresli(posun);
  k.z.zrusKlip();
  k.p.obnov();
  // The wheel clamps to the maximum this paint leaves; a new list starts at the top.
  const float M = std::max(0.0f, konec - oblast.dole);
  // Three cards end at 566, so the limit is 566 - 466 = 100; an empty list ends at 462 and the
  // limit is 0.
  s.mezPosunuKdoMaPristup = M;
  s.posunKdoMaPristup = std::clamp(posun, 0.0f, M);
  kresliPosuvnikZakaznika(k, 112, oblast.dole, s.posunKdoMaPristup, M, konec - 112);
}

}  // namespace okno::zakaznik
