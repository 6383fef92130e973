/*
 * Draws the focus ring and the text links of the customer screens and measures the secondary
 * answer button; a link registers its hit box as it is painted.
 */
#include "okno/obrazovky/zakaznicke.hpp"

namespace okno {

void kresliKruhFokusu(Snimek& k, int id, const Obdelnik& o, float polomer) {
  if (maKruhFokusu(k, id)) k.p.obrysObd(obd(o), polomer, 2, rgb(barvy::Akcent));
}

void kresliOdkaz(Snimek& k, int id, std::string_view text, const Obdelnik& o, std::uint32_t barva,
                 std::optional<Obdelnik> kruh) {
  kresliText(k, text, slotPisma(12, 600), o, k.najeto() == id ? barvy::Text : barva, platno::Zarovnani::NaStred);
  kresliKruhFokusu(k, id, kruh.value_or(Obdelnik{o.vlevo - 6, o.nahore - 3, o.vpravo + 6, o.dole + 3}), 8);
  k.z.zaregistruj(id, o);
}

float sirkaVedlejsiOdpovedi(Snimek& k, std::string_view popisek) {
  // A nine-character label that measures 63 gives 63 + 44 = 107.
  return k.p.zmer(popisek, format(slotPisma(14, 700))) + 44;
}

}  // namespace okno
