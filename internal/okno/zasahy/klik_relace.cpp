// The actions of the caption, the tabs and the session panel with its chips and menus.
#include "okno/zasahy/klik.hpp"

#include "okno/most/zokna.hpp"
#include "okno/zasahy/akce.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {

void Dispecer::zavritZalozku(int id, bool) {
  const int n = idy::ZavritZalozku.index(id);
  // The application also learns whether the tab is a files tab, as the index alone does not say
  // so.
  zavritZalozkuZOkna(n, s_.kresleniJeZalozkaSouboruI(n) ? 1 : 0);
}

void Dispecer::zalozkaDomov(int, bool) { vyberZalozku(-1); }

// Goes further than `zalozkaDomov`: it also returns to section 0 and puts the keyboard into the
// number field, once the home tab is chosen.
void Dispecer::tlacitkoDomov(int, bool) {
  vyberZalozku(-1);
  sekceZmenenaZOkna(0);
  s_.kresleniSekce(0);
  k_.prekresli();
  k_.fokus(NativniPole::Cislo);
}

void Dispecer::zalozka(int id, bool) { vyberZalozku(idy::Zalozky.index(id)); }

void Dispecer::vytrhnoutNeboNahravat(int id, bool) {
  if (id == idy::Vytrhnout) chceVytrhnoutZOkna();
  else chceNahravatZOkna();
  zavriNabidku();
  k_.prekresli();
  k_.prekresliVytrzenou();
}

void Dispecer::ctrlAltDel(int, bool) {
  chceCtrlAltDelZOkna();
  zavriNabidku();
  k_.prekresli();
}

void Dispecer::monitor(int id, bool) {
  // An id that matches no monitor at the current count gives an empty result, and no request is
  // sent.
  if (const auto m = monitorZId(id, s_.kresleniPocetMonitoru())) chceMonitorZOkna(*m);
}

void Dispecer::prizpusobit(int id, bool) {
  chceRoztazeniZOkna(id == idy::Roztahnout ? 1 : 0);
  zavriNabidkuAPrekresli();
}

void Dispecer::celaObrazovkaZNabidky(int, bool) {
  // The request is a toggle, so sending it in full screen would leave full screen instead of
  // keeping it.
  if (!s_.kresleniJeCelaObrazovka()) chcePrepnoutKioskZOkna();
  zavriNabidkuAPrekresli();
}

void Dispecer::kvalitaRelace(int id, bool) {
  chceKvalituZOkna(idy::KvalitaRelace.index(id));
  zavriNabidkuAPrekresli();
}

void Dispecer::zvukRelace(int id, bool) {
  chceZvukZOkna(idy::ZvukRelace.index(id));
  zavriNabidkuAPrekresli();
}

// This request is a toggle too, so it is sent only when the chosen side differs from the current
// one: with `klavesniceRelace` true, `KlavesniceVzdalena` sends nothing and `KlavesniceMoje`
// switches.
void Dispecer::klavesnice(int id, bool) {
  // klavesniceRelace: the keys go to the remote machine.
  if (s_.klavesniceRelace != (id == idy::KlavesniceVzdalena)) chcePrepnoutKlavesniciZOkna();
}

}  // namespace okno
