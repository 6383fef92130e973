#include "okno/obrazovky/vytrzene.hpp"

#include "okno/obrazovky/panel_relace.hpp"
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
}

}  // namespace okno
