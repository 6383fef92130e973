/*
 * Paints the detached window back to front, so each later call lies over the earlier ones: tab
 * bar, files tab or session panel, and the focus ring last.
 */
#include "okno/obrazovky/vytrzene.hpp"

#include "okno/obrazovky/panel_relace.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/prvky/otazka.hpp"
#include "okno/obrazovky/soubory.hpp"
#include "okno/obrazovky/zalozky.hpp"

namespace okno {

void kresliVytrzene(Snimek& k) {
  StavKresleni& s = k.s;
  const float w = s.sirkaObsahu, h = s.vyskaObsahu;
  kresliZalozky(k, w, s.vytrzeneMaximalizovano);
  if (s.kresleniJeVytrzenaSoubory()) {
    kresliHlavickuSouboru(k, w);
    kresliSoubory(k, w, h);
  } else {
    kresliPanelRelace(k, w, h);
    if (s.kresleniSouboryJeOtazka()) kresliOtazku(k, w, h, spodekPaneluRelace(s));
  }
  kresliFokusVytrzeneho(k);
}

void kresliFokusVytrzeneho(Snimek& k) {
  const TabulkaZasahu& t = k.z.vytrzena();
  // The range test must precede prazdny() and the slot lookup, which use the focus as an index; an
  // empty slot gets no ring.
  if (!t.fokusKruh || t.fokus < 1 || t.fokus > idy::Nejvyssi || t.prazdny(t.fokus)) return;
  const Obdelnik& o = t.sloty[t.fokus];
  k.p.obrysObd({o.vlevo - 3, o.nahore - 3, o.vpravo + 3, o.dole + 3}, 10, 2, rgb(tmava::Modra));
}

}  // namespace okno
