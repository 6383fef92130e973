// The technician's settings page and shortcuts.
#include "aplikace/obsluhy.hpp"
#include "aplikace/spolecne/akce_nastaveni.hpp"

namespace aplikace {

void zmenaNastaveni(Aplikace& a, int zmena) { zmenaNastaveni(zmena, a.ukonyNastaveni); }
void zachycenaZkratka(Aplikace& a, int slot, int klavesa, bool ctrl, bool shift, bool alt) {
  zachycenaZkratka(slot, klavesa, ctrl, shift, alt, a.ukonyNastaveni);
}
void posliNastaveni(Aplikace& a) { posliNastaveni(a.ukonyNastaveni); }

}  // namespace aplikace
