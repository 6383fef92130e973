// The posted updates of the technician's sign-in: browser pairing, e-mail sign-in, the account and
// the console's lock.
#include "okno/skorapka/posty.hpp"

namespace okno {

// The controller's sign-in updates cross the user's clicks: a pairing code or a line that arrives
// after the user left the sign-in belongs to a sign-in that is over, and must not pull the window
// back to it or write on the screen the user went to. A sign-in is on screen on the pairing screen
// (its click shows it before asking), or on the e-mail form while its sign-in runs (a portal that
// wants the browser instead turns that sign-in into a pairing).
bool Skorapka::prihlaseniNaObrazovce() const {
  const int o = s_.kresleniObrazovka();
  return o == obrazovka::PrihlaseniProhlizecem || (o == obrazovka::PrihlaseniEmailem && h_.prihlasovani);
}

void Skorapka::zpracuj(zpravy::UkazParovani& z) {
  s_.kresleniKodParovani(z.kod);
  if (prihlaseniNaObrazovce()) ukazDomov(true);
}

void Skorapka::zpracuj(zpravy::OdkazParovani& z) { s_.kresleniOdkazParovani(z.odkaz); }

void Skorapka::zpracuj(zpravy::PlatnostParovani& z) { s_.kresleniPlatnostKodu(z.text); }

void Skorapka::zpracuj(zpravy::StavPrihlaseni& z) {
  if (prihlaseniNaObrazovce()) s_.kresleniStavPrihlaseni(z.text);
}

void Skorapka::zpracuj(zpravy::PrihlasovaniBezi& z) { h_.prihlasovani = z.bezi; }

void Skorapka::zpracuj(zpravy::UkazSeznam&) {
  h_.technikOdemcen = true;
  s_.kresleniRezimTechnika(true);
  ukazPoprve();
  s_.kresleniSekce(0);
  // A password sign-in that succeeded: its screen and its "Přihlašuji…" give way to the console.
  if (s_.kresleniObrazovka() == obrazovka::PrihlaseniEmailem) {
    s_.stavPrihlaseni.vyprazdni();
    s_.kresleniNastavObrazovku(obrazovka::Technik);
  }
  ukazDomov(false);
}

void Skorapka::zpracuj(zpravy::ZamkniSeznam&) {
  h_.technikOdemcen = false;
  s_.kresleniRezimTechnika(false);
  s_.kresleniSekce(0);
  ukazDomov(false);
}

void Skorapka::zpracuj(zpravy::NastavUcet& z) { s_.kresleniUcet(z.jmeno, z.organizace); }

void Skorapka::zpracuj(zpravy::NastavSpravce& z) { s_.kresleniSpravce(z.spravce); }

void Skorapka::zpracuj(zpravy::NastavSmiPozvat& z) {
  h_.smiPozvat = z.smi;
  s_.kresleniSmiPozvat(z.smi);
}

void Skorapka::zpracuj(zpravy::Odhlas&) {
  s_.stavPrihlaseni.vyprazdni();
  s_.kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
  fokus(119);
  pole(PoleEmail);
}

}  // namespace okno
