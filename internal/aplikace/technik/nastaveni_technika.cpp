// The technician's settings page and shortcuts.
#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/akce_nastaveni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "nastaveni/nastaveni.hpp"

namespace aplikace {

// The inner call passes ukonyNastaveni in place of the application, so it resolves to a different
// overload and does not call itself. The next two functions work the same way.
void zmenaNastaveni(Aplikace& a, okno::ZmenaVNastaveni zmena) { zmenaNastaveni(zmena, a.technik->ukonyNastaveni); }
void zachycenaZkratka(Aplikace& a, int slot, int klavesa, bool ctrl, bool shift, bool alt) {
  zachycenaZkratka(slot, klavesa, ctrl, shift, alt, a.technik->ukonyNastaveni);
}
void posliNastaveni(Aplikace& a) { posliNastaveni(a.technik->ukonyNastaveni); }
// Takes the transfer mode from the settings as they stand at this call.
void pouzijRezimPrenosu(Aplikace& a) { a.technik->ukonyNastaveni.rezimPrenosu(nastaveni::Ted().PrenosSouboru); }

}  // namespace aplikace
