/*
 * Draws the two sign-in pages: one shows a code to compare with the browser, the other takes an
 * e-mail and a password. Both read their texts and flags from the frame's state, change nothing in
 * it, and give their controls the ids by which input finds them. Each page carries a link to the
 * other. The browser page also draws its own footer, while the e-mail page is told by its caller
 * whether a sign-in is running.
 */
#include "okno/obrazovky/prihlaseni.hpp"

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zakaznicke.hpp"

namespace okno {

void kresliPrihlaseniProhlizecem(Snimek& k) {
  const StavKresleni& s = k.s;
  kresliZpet(k, idy::ZpetZPrihlaseni);
  kresliText(k, "Přihlaste se v prohlížeči", slotPisma(24, 700), {26, 50, 434, 82}, barvy::Text);
  kresliText(k, "Heslo se do aplikace nezadává. Otevřeli jsme vám prohlížeč — zkontrolujte, že v něm svítí stejný kód.",
             slotPisma(14, 400), {26, 90, 434, 140}, barvy::Druhotna);
  const Obdelnik karta{26, 154, 434, 278};
  k.p.vyplnObd(obd(karta), 12, rgb(barvy::Bila));
  k.p.obrysObd(obd(karta), 12, 1, rgb(barvy::OkrajKarty));
  constexpr auto Stred = platno::Zarovnani::NaStred;
  kresliText(k, "KÓD V APLIKACI", slotPisma(11, 600), {26, 172, 434, 188}, barvy::Popisek, Stred);
  kresliText(k, s.kodParovani.pohled(), slotPisma(32, 700, true), {26, 194, 434, 242}, barvy::Akcent, Stred);
  kresliText(k, s.platnostKodu.pohled(), slotPisma(12, 400), {26, 246, 434, 266}, barvy::Tlumena, Stred);
  kresliText(k, s.stavPrihlaseni.pohled(), slotPisma(14, 400), {26, 290, 434, 338}, barvy::Druhotna, Stred);
  kresliPaticku(k, false);
  // `yb` is the bottom edge from which the link and the button are placed upwards. With a pairing
  // address shown at 454 it drops from 474 to 448, so the button moves from 390..438 to 364..412,
  // still below the status text that ends at 338.
  float yb = 474;
  if (!s.odkazParovani.prazdny()) {
    kresliText(k, s.odkazParovani.pohled(), slotPisma(11, 400), {26, 454, 434, 472}, barvy::Tlumena, Stred);
    yb = 448;
  }
  // The first, full-width rectangle is the click area, not the narrower one at the end.
  kresliOdkaz(k, idy::EmailemMisto, "Přihlásit se e-mailem a heslem", {26, yb - 22, 434, yb}, barvy::Odkaz,
              Obdelnik{128, yb - 25, 332, yb + 3});
  kresliVelkeTlacitko(k, idy::ProhlizecemMisto, "Otevřít prohlížeč znovu", {26, yb - 84, 434, yb - 36});
}

void kresliPrihlaseniEmailem(Snimek& k, bool bezi) {
  const StavKresleni& s = k.s;
  kresliZpet(k, idy::ZpetZHesla);
  kresliText(k, "Přihlaste se", slotPisma(24, 700), {26, 50, 434, 82}, barvy::Text);
  kresliText(k, "Účtem, který používáte v portálu.", slotPisma(14, 400), {26, 88, 434, 112}, barvy::Druhotna);
  // The field itself starts 20 below the offset passed: 150..194 here and 262..306 for the
  // password, which leaves 206 free for the checkbox.
  kresliVstupniPole(k, idy::PoleEmailu, "E-mail", 130);
  kresliVstupniPole(k, idy::PoleHesla, "Heslo", 242);
  kresliZaskrtavatko(k, idy::ZapamatovatMe, s.zustatPrihlasen, "Zůstat přihlášen na tomhle počítači", 26, 206,
                     408 - 26);
  // Both states use the same rectangle, so nothing jumps when a sign-in starts.
  const Obdelnik akce{26, 326, 434, 374};
  if (bezi) {
    // No id: nothing can start a second sign-in.
    k.p.vyplnObd(obd(akce), 12, rgb(barvy::OkrajPrvku));
    kresliText(k, "Přihlašuji…", slotPisma(15, 700), akce, barvy::Tlumena, platno::Zarovnani::NaStred);
  } else {
    kresliVelkeTlacitko(k, idy::PrihlasitEmailem, "Přihlásit se", akce);
  }
  // The same status text as on the browser page, but in the caution colour, since here it carries
  // errors such as a wrong password.
  kresliText(k, s.stavPrihlaseni.pohled(), slotPisma(14, 400), {26, 386, 434, 424}, barvy::Pozor,
             platno::Zarovnani::NaStred);
  kresliOdkaz(k, idy::PrihlasitProhlizecem, "Přihlásit se v prohlížeči", {26, 430, 434, 452}, barvy::Odkaz,
              Obdelnik{128, 427, 332, 455});
}

}  // namespace okno
