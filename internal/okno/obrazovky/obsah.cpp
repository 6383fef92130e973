/*
 * Decides what the main window shows: one dispatcher, set as the painter of its screens, reads the
 * screen number from the state at paint time and calls that screen's painter. Shared layers follow
 * in a fixed order, each over the last: the footer where there is room, the outage panel while the
 * state asks for it, then the question. The outage panel and the loading screen are laid out here
 * too, while the detached window gets a separate painter.
 */
#include "okno/obrazovky/obsah.hpp"

#include <algorithm>

#include "okno/obrazovky/domov.hpp"
#include "okno/obrazovky/instalace.hpp"
#include "okno/obrazovky/prihlaseni.hpp"
#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/technik.hpp"
#include "okno/obrazovky/vytrzene.hpp"
#include "okno/obrazovky/zadost.hpp"
#include "okno/obrazovky/zakaznicke.hpp"
#include "okno/obrazovky/zakaznik_b.hpp"

namespace okno {

// h may be null; only the e-mail sign-in uses it, and null then counts as no sign-in under way.
void kresliObsahOkna(Snimek& k, const HodnotySkorapky* h) {
  // The footer follows the screens that leave it room; screen 2 draws its own without links.
  bool paticka = true;
  switch (k.s.obrazovka) {
    case obrazovka::Zadost:
      kresliZadost(k);
      paticka = false;
      break;
    case obrazovka::PrihlaseniProhlizecem:
      kresliPrihlaseniProhlizecem(k);
      paticka = false;
      break;
    case obrazovka::PrihlaseniEmailem: kresliPrihlaseniEmailem(k, h != nullptr && h->prihlasovani); break;
    case obrazovka::Technik:
      kresliTechnika(k, k.s.sirkaObsahu, k.s.vyskaObsahu);
      paticka = false;
      break;
    case obrazovka::Instalace:
      kresliInstalaci(k);
      paticka = false;
      break;
    // The invitation question's painter says whether its text leaves the footer room.
    case obrazovka::OtazkaPozvani: paticka = kresliOtazkuPozvani(k); break;
    case obrazovka::KodPozvanky: kresliKodPozvanky(k); break;
    case obrazovka::Pristup: kresliPristup(k); break;
    case obrazovka::NastaveniZakaznika: kresliNastaveniZakaznika(k); break;
    case obrazovka::ZadostNavic: kresliPristupNavic(k); break;
    case obrazovka::KdoMaPristup: kresliKdoMaPristup(k); break;
    case obrazovka::Nacitani: kresliNacitani(k); break;
    case obrazovka::DotazNahravani:
      kresliDotazNahravani(k);
      paticka = false;
      break;
    // Kresleni gives unknown numbers to screen 0's painter, which is this function with the number
    // unchanged, so they end here and show the same as screen numbers without a case.
    default: kresliDomov(k); break;
  }
  if (paticka) kresliPaticku(k, true);
  if (k.s.kresleniUkazVypadek()) kresliVypadek(k);
  kresliOtazkuNadKonzoli(k);
}

// The lambdas keep the bare pointer h, so what it points to has to outlive the painters held by
// kresleni.
void nastavObrazovky(Kresleni& kresleni, const HodnotySkorapky* h) {
  for (int n = 0; n <= obrazovka::DotazNahravani; ++n)
    kresleni.nastavMalire(n, [h](Snimek& k) { kresliObsahOkna(k, h); });
  kresleni.nastavMaliraVytrzeneho(kresliVytrzene);
}

// Works out the block's height first, centres it, then walks y down through the parts. A changed
// step below needs the constants in vyska changed with it, or the block is no longer centred.
void kresliVypadek(Snimek& k) {
  const StavKresleni& s = k.s;
  const bool tmavy = k.tmavy();
  const float w = tmavy ? s.sirkaObsahu : SirkaZakaznika, h = tmavy ? s.vyskaObsahu : VyskaZakaznika;
  const float t = tmavy ? VrchKonzole : 0;
  k.p.vyplnObd({0, t, w, h}, 0, rgb(k.barva(0x070C14, barvy::Pozadi)));
  const float c = std::min(520.0f, w - 120), x0 = w / 2 - c / 2, cx = w / 2;
  const std::string_view detail = s.vypadekRada.pohled();
  const bool siroky = !detail.empty() && k.p.zmer(detail, format(slotPisma(14, 400))) > c - 40;
  // The start's notices stay readable above the outage, until closed.
  const std::string_view upozorneni = s.upozorneni.pohled();
  // Measured at c - 40, the width it is drawn with, so the wrapping matches; the remaining 40
  // leave room for the close button.
  const float vyskaUpozorneni =
      upozorneni.empty() ? 0 : std::max(18.0f, k.p.zmerVysku(upozorneni, format(slotPisma(12, 600)), c - 40)) + 24;
  // 228 is the steps 48 + 42 + 52 plus 86 down to the button's bottom; the last line, at y + 104,
  // is not counted. A detail box adds its height and a gap of 16: 30 + 16 gives 274, 52 + 16 gives
  // 296.
  const float vyska = (detail.empty() ? 228 : siroky ? 296 : 274) + vyskaUpozorneni;
  // A block too tall for the space is pinned 24 under the top and runs over at the bottom instead.
  // On the customer canvas without notice or detail, y is (508 - 228) / 2 = 140.
  float y = std::max(t + 24, t + (h - t - vyska) / 2);
  if (!upozorneni.empty()) {
    const std::uint32_t barva = k.barva(0xF0913C, barvy::Pozor);
    kresliText(k, upozorneni, slotPisma(12, 600), {x0, y, x0 + c - 40, y + vyskaUpozorneni - 24}, barva);
    kresliZavreniUpozorneni(k, {x0 + c - 30, y - 6, x0 + c, y + 24}, k.barva(0xF2F6FB, barvy::Text), barva);
    y += vyskaUpozorneni;
  }
  kresliText(k, "✕", slotPisma(19, 700), {x0, y, x0 + c, y + 40}, barvy::Chyba, platno::Zarovnani::NaStred);
  y += 48;
  kresliText(k, s.vypadekTitulek.pohled(), slotPisma(19, 700), {x0, y, x0 + c, y + 34}, k.barva(0xF2F6FB, barvy::Text),
             platno::Zarovnani::NaStred);
  y += 42;
  kresliText(k, s.vypadekVysvetleni.pohled(), slotPisma(14, 400), {x0, y, x0 + c, y + 44},
             k.barva(0x8494A8, barvy::Druhotna), platno::Zarovnani::NaStred);
  y += 52;
  if (!detail.empty()) {
    const float b = siroky ? 52 : 30;
    const Obdelnik box{x0, y, x0 + c, y + b};
    k.p.vyplnObd(obd(box), 10, rgb(k.barva(0x090F18, barvy::Bila)));
    k.p.obrysObd(obd(box), 10, 1, rgb(k.barva(0x141B26, barvy::OkrajPrvku)));
    kresliText(k, detail, slotPisma(14, 400), {x0 + 16, y, x0 + c - 16, y + b}, k.barva(0xF2F6FB, barvy::Text),
               platno::Zarovnani::NaStred);
    y += b + 16;
  }
  kresliText(k, s.vypadekDopad.pohled(), slotPisma(12, 400), {x0, y, x0 + c, y + 40}, k.barva(0x6B7C92, barvy::Tlumena),
             platno::Zarovnani::NaStred);
  const Obdelnik tlacitko{cx - 70, y + 48, cx + 70, y + 86};
  const bool najeto = k.najeto() == idy::ZkusitZnovu;
  k.p.vyplnObd(obd(tlacitko), 9, rgb(najeto ? k.barva(0x3A8DEF, barvy::Odkaz) : barvy::Akcent));
  kresliText(k, "Zkusit hned", slotPisma(14, 700), tlacitko, barvy::Bila, platno::Zarovnani::NaStred);
  k.z.zaregistruj(idy::ZkusitZnovu, tlacitko);
  kresliText(k, s.vypadekStari.pohled(), slotPisma(12, 400), {x0, y + 104, x0 + c, y + 126},
             k.barva(0x5A6B80, barvy::Tlumena), platno::Zarovnani::NaStred);
}

// Positions are fixed for the customer canvas, 230 being the middle of its 460; an empty title
// gets a default text.
void kresliNacitani(Snimek& k) {
  const StavKresleni& s = k.s;
  const std::string_view titulek = s.nacitaniTitulek.prazdny() ? "Ještě moment…" : s.nacitaniTitulek.pohled();
  kresliText(k, titulek, slotPisma(24, 700), {26, 148, 434, 188}, barvy::Text, platno::Zarovnani::NaStred);
  kresliCekani(k, 230, 268, s.nacitaniText.pohled(), s.nacitaniKrok);
}

}  // namespace okno
