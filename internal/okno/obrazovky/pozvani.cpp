// Screens 6 and 7: the invitation to permanent access and the invitation code.
#include <algorithm>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zakaznik_b.hpp"

namespace okno::zakaznik {

using platno::Zarovnani;

// Centres the link by its measured width in the 408-wide column from 26: a text 258 wide spans 101
// to 359. The registered area is exactly the text's width, so a click beside the words misses it;
// the focus ring is drawn 6 wider at the sides and 3 above and below.
void kresliOdkaz(Snimek& k, int id, std::string_view text, float nahore, float dole, std::uint32_t barva) {
  const float w = k.p.zmer(text, format(Polotucne12));
  const Obdelnik r{26 + (408 - w) / 2, nahore, 26 + (408 + w) / 2, dole};
  kresliText(k, text, Polotucne12, r, k.najeto() == id ? Inkoust : barva, Zarovnani::NaStred);
  kruhFokusu(k, id, {r.vlevo - 6, nahore - 3, r.vpravo + 6, dole + 3}, 8);
  k.z.zaregistruj(id, r);
}

// Lays the screen out from top to bottom, each block placed from the measured height of the one
// above. The result tells the caller whether room is left for the footer.
bool kresliOtazkuPozvani(Snimek& k) {
  const StavKresleni& s = k.s;
  kresliText(k, s.souhlasTitulek.pohled(), Otazka19, {24, 26, 436, 62}, Inkoust, Zarovnani::NaStred);

  // Who asks: the name stands alone without a company, "Technik" without a name.
  const std::string_view jmeno = s.pozvaniA.prazdny() ? "Technik" : s.pozvaniA.pohled();
  // The buffer is fixed, so a long name and company are cut here. Measuring and drawing both read
  // `kdo`, which keeps the height right for the cut text.
  Text<224> kdo;
  kdo.nastav(s.pozvaniB.prazdny() ? std::string(jmeno)
                                  : fmt::format("{} ze společnosti {}", jmeno, s.pozvaniB.pohled()));
  const float cv = 64 + vyskaTextu(k, kdo.pohled(), Text14, 412);
  kresliText(k, kdo.pohled(), Text14, {24, 64, 436, cv}, Druhotna, Zarovnani::NaStred);

  // The card holds the bullets and the rights summary; its height follows their measured texts.
  const int bodu = std::clamp(s.pocetBoduSouhlasu, 0, MaxBoduSouhlasu);
  // Heights are measured once and reused when drawing, so the bullets end where the card was sized
  // for them.
  std::array<float, MaxBoduSouhlasu> vysky{};
  float obsah = 0;
  for (int i = 0; i < bodu; ++i) {
    vysky[i] = vyskaTextu(k, s.bodySouhlasu[i].pohled(), Text14, 354);
    // The gap counts from the second bullet on: three bullets 14 high give 14 + 28 + 28 = 70.
    obsah += vysky[i] + (i > 0 ? 14 : 0);
  }
  const std::string_view souhrn = s.pozvaniC.pohled();
  // Measured at 306, before the link's width is known; it is drawn 366 - wu wide, so this height
  // is enough while wu is at most 60.
  if (!souhrn.empty()) obsah += vyskaTextu(k, souhrn, Polotucne12, 306) + 14;
  // A one-line text ends at 78 and 78 + 16 is under 100, so the card starts at 100; two lines end
  // at 92 and push it to 108. The 36 is 18 of padding above and below.
  const float e = std::max(100.0f, cv + 16), cD = e + 36 + obsah;
  k.p.vyplnObd({24, e, 436, cD}, 14, rgb(Bila));
  k.p.obrysObd({24, e, 436, cD}, 14, 1, rgb(OkrajKarty));

  float y = e + 18;
  for (int i = 0; i < bodu; ++i) {
    k.p.vyplnKruh(46, y + 9, 3, rgb(Akcent));
    kresliText(k, s.bodySouhlasu[i].pohled(), Text14, {64, y, 418, y + vysky[i]}, i == 0 ? Inkoust : Druhotna);
    y += vysky[i] + 14;
  }
  if (!souhrn.empty()) {
    // Takes back the gap the loop added after the last bullet, so the separator falls in the
    // middle of that gap.
    const float a = y - 14;
    k.p.vyplnObd({42, a + 7, 418, a + 8}, 0, rgb(Cara));
    constexpr std::string_view Upravit = "Upravit";
    const float wu = k.p.zmer(Upravit, format(Polotucne12)) + 4;
    const Obdelnik odkaz{418 - wu, a + 14, 418, a + 34};
    kresliText(k, Upravit, Polotucne12, odkaz, k.najeto() == idy::PozvaniPozdeji ? Inkoust : Akcent, Zarovnani::Vpravo);
    kruhFokusu(k, idy::PozvaniPozdeji, {odkaz.vlevo - 6, odkaz.nahore - 3, odkaz.vpravo + 6, odkaz.dole + 3}, 8);
    k.z.zaregistruj(idy::PozvaniPozdeji, odkaz);
    kresliText(k, souhrn, Polotucne12, {42, a + 14, 408 - wu, cD - 18}, Inkoust);
  }

  // The refusal is sized first and the accept button gets the rest: a label 60 wide makes it 104,
  // and accept then ends at 322.
  const float wd = k.p.zmer(s.souhlasNe.pohled(), format(Tucne14)) + 44;
  kresliTlacitko(k, idy::PozvaniAno, s.souhlasAno.pohled(), {24, cD + 20, 426 - wd, cD + 66});
  kresliVedlejsiTlacitko(k, idy::PozvaniNe, s.souhlasNe.pohled(), {436 - wd, cD + 20, 436, cD + 66}, Inkoust);

  const float hn = vyskaTextu(k, s.souhlasText.pohled(), Text14, 412);
  kresliText(k, s.souhlasText.pohled(), Text14, {24, cD + 82, 436, cD + 82 + hn}, Tlumena, Zarovnani::NaStred);
  // The comparison is strict: a note ending at exactly 466 already returns false.
  return cD + 82 + hn + 8 < 474;
}

// The state is not const here because drawing the code boxes stores their rectangles in
// `pozvankaPole`.
void kresliKodPozvanky(Snimek& k) {
  StavKresleni& s = k.s;
  kresliZpet(k, idy::ZpetZPozvanky);
  kresliText(k, "Mám kód pozvánky", Nadpis24, {26, 50, 434, 82}, Inkoust);
  kresliText(k,
             "Kód vám poslal technik. Po jeho zadání se rozhodnete, jestli mu trvalý přístup povolíte — teď se ještě "
             "nic nezapíná.",
             Text14, {26, 90, 434, 140}, Druhotna);
  kresliText(k, "KÓD OD TECHNIKA", Text11, {26, 152, 434, 170}, Druhotna);
  // Boxes 40 by 52 start at 43, with 6 between neighbours and 18 after the fourth: the fourth ends
  // at 221, the fifth starts at 239.
  kresliPolickaKodu(k, polickaKodu(s.pozvankaPole), idy::PoleKoduPozvanky, s.obrazovka == obrazovka::KodPozvanky, 43,
                    176, 40, 52, 4, 6, 18);
  kresliVelkeTlacitko(k, idy::PotvrditPozvanku, "Pokračovat", {26, 250, 434, 298});
  kresliText(k, s.stavPozvanky.pohled(), Text14, {26, 308, 434, 350}, Pozor, Zarovnani::NaStred);
  if (s.kodPozvankyPozdeji)
    kresliOdkaz(k, idy::PreskocitPozvanku, "Kód zatím nemám — uložit a dokončit později", 360, 378, Tlumena);
}

}  // namespace okno::zakaznik
