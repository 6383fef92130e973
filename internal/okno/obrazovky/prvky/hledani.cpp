// The console's search field, drop-down filter chip and the sessions filter.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cestina/cestina.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

// The result is compared with filtrKonce, where 0 means no filter, so a row whose glyph maps to 0
// drops out as soon as an end is chosen.
int druhKonce(ZnakRadku znak) {
  switch (znak) {
    case ZnakRadku::Hotovo: return 1;
    case ZnakRadku::Selhani: return 2;
    case ZnakRadku::Vypnuto: return 3;
    case ZnakRadku::Probiha: return 4;
    case ZnakRadku::Zapnuto:
    case ZnakRadku::Zadny: break;
  }
  return 0;
}

float kresliHledani(Snimek& k, float x, float y, float w, std::string_view zastupny) {
  const Obdelnik box{x, y, x + w, y + 34};
  k.p.vyplnObd(obd(box), 9, rgb(k.barva(0x0C121C, 0xF2F6FB)));
  k.p.obrysObd(obd(box), 9, 1, rgb(k.s.hledaniAktivni ? 0x1E7BE8 : k.barva(0x141B26, 0xD8E2EE)));
  k.z.zaregistruj(idy::PoleHledani, box);
  k.s.obdelnikHledani = box;

  const Obdelnik pole{x + 12, y, x + w - 12, y + 34};
  const std::string_view text = k.s.hledani.pohled();
  const std::uint32_t barvaTextu = k.barva(0xF2F6FB, 0x0C1420);
  // An empty field returns from this branch, so the clear cross is neither drawn nor registered
  // while there is nothing to clear.
  if (text.empty()) {
    kresliText(k, zastupny, slot::Text14, pole, k.barva(0x6B7C92, 0x7C8CA0));
    // The quick-search shortcut as the settings page set it.
    const std::string Napoveda = k.s.kresleniPopisZkratky(0);
    // The hint gives way before it could touch the placeholder. At 7 and 6 units a character,
    // "Hledat stroj…" and "Ctrl+K" need 91 + 36 + 16 = 143, which fits the 376 of a field 400
    // wide.
    if (w - 24 > sirkaTextu(k, zastupny, slot::Text14) + sirkaTextu(k, Napoveda, slot::Text12) + 16)
      kresliText(k, Napoveda, slot::Text12, pole, k.barva(0x5A6B80, 0x7C8CA0), platno::Zarovnani::Vpravo);
    return box.vpravo;
  }
  // One line, cut at the field's text margin rather than wrapped.
  const float sirka = sirkaTextu(k, text, slot::Text14);
  // The text gets a rectangle at least as wide as itself, which keeps it on one line, and the clip
  // hides the rest. Save and restore must stay paired, or the clip would also cut what is drawn
  // afterwards.
  k.p.uloz();
  k.p.orez(obd(pole));
  kresliText(k, text, slot::Text14, {pole.vlevo, pole.nahore, std::max(pole.vpravo, pole.vlevo + sirka + 1), pole.dole},
             barvaTextu);
  k.p.obnov();
  const float kurzor = x + 12 + sirka + 1;
  // The caret must stay more than 6 units clear of the cross, which starts at x + w - 26; past
  // that it is left out, not moved.
  if (k.s.hledaniAktivni && x + w - 32 > kurzor) k.p.vyplnObd({kurzor, y + 9, kurzor + 1, y + 25}, 0, rgb(barvaTextu));
  const Obdelnik krizek{x + w - 26, y + 5, x + w - 6, y + 29};
  kresliText(k, "✕", slot::Text12, krizek, k.najeto() == idy::VymazatHledani ? barvaTextu : k.barva(0x6B7C92, 0x7C8CA0),
             platno::Zarovnani::NaStred);
  k.z.zaregistruj(idy::VymazatHledani, krizek);
  return box.vpravo;
}

float kresliCipFiltru(Snimek& k, float x, float y, std::string_view popisek, bool aktivni, int id) {
  const float w = sirkaTextu(k, popisek, slot::Text12) + 34;
  const Obdelnik box{x, y, x + w, y + 32};
  // kotvaNabidky is 0 while no menu is open, so without the id test a chip with id 0 would look
  // open then.
  const bool otevreny = id != 0 && k.s.kotvaNabidky == id;
  const bool plocha = otevreny || (id != 0 && k.najeto() == id);
  k.p.vyplnObd(obd(box), 8, rgb(k.tmavy() ? (plocha ? 0x0C121C : 0x070C14) : 0xF2F6FB));
  k.p.obrysObd(obd(box), 8, 1, rgb(aktivni ? 0x1E7BE8 : k.barva(0x141B26, 0xD8E2EE)));
  const std::uint32_t akcent = k.barva(0x3FC3FF, 0x1E7BE8);
  kresliText(k, popisek, slot::Text12, {x + 12, y, box.vpravo - 22, box.dole},
             aktivni ? akcent : k.barva(0xF2F6FB, 0x0C1420));
  kresliText(k, "▾", slot::Text12, {box.vpravo - 22, y, box.vpravo - 4, box.dole},
             aktivni ? akcent : k.barva(0x6B7C92, 0x7C8CA0), platno::Zarovnani::NaStred);
  k.z.zaregistruj(id, box);
  // The menu is placed by this rectangle, so the chip has to be drawn before the menu for the menu
  // to follow it within the same paint.
  if (otevreny) k.s.obdelnikKotvy = box;
  return box.vpravo;
}

bool relaceProjdeFiltrem(const StavKresleni& s, int i) {
  if (i < 0 || i >= s.pocetRelaci) return false;
  if (s.strankaZeServeru()) return true;
  const RadekRelace& r = s.relace[static_cast<std::size_t>(i)];
  // Value 0 is a real limit here, not "off": it keeps sessions up to 7 days old, 1 keeps today's,
  // 2 those up to 30 days, and another value sets no limit.
  if ((s.filtrKdy == 0 && r.dni > 7) || (s.filtrKdy == 1 && r.dni != 0) || (s.filtrKdy == 2 && r.dni > 30))
    return false;
  if (s.filtrKonce != 0 && druhKonce(r.znak) != s.filtrKonce) return false;
  if (!s.filtrZakaznika.prazdny() && r.zakaznik.pohled() != s.filtrZakaznika.pohled()) return false;
  if (!s.filtrTechnikaRelaci.prazdny() && r.technik.pohled() != s.filtrTechnikaRelaci.pohled()) return false;
  const std::string_view h = s.hledani.pohled();
  if (h.empty()) return true;
  // The whole search text is looked up in one field at a time, so words spread over two fields do
  // not match.
  for (const std::string_view pole : {r.nazev.pohled(), r.kod.pohled(), r.zakaznik.pohled(), r.technik.pohled(),
                                      r.stavText.pohled(), r.duvod.pohled()})
    if (cestina::najde(pole, h)) return true;
  return false;
}

}  // namespace okno
