// The posted updates of a session tab: tabs, metrics pill, monitors, quality, sound, full screen,
// the detached window and recording.
#include "okno/skorapka/posty.hpp"

#include <vector>

namespace okno {

namespace {

std::vector<ZalozkaProOkno> radkyZalozek(const std::vector<ZalozkaOkna>& v) {
  std::vector<ZalozkaProOkno> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The braces fill the tab by position, not by name. Reordering the fields of ZalozkaProOkno,
    // or adding one in the middle, would put values in the wrong place, silently where the types
    // convert.
    r[i] = {v[i].nazev, v[i].cas, v[i].sledovani, v[i].maUkoncit, v[i].maOdejit, v[i].odKdy, v[i].soubory};
  }
  return r;
}

}  // namespace

void Skorapka::zpracuj(zpravy::Zalozky& z) { s_.kresleniZalozky(radkyZalozek(z.zalozky), z.aktivni); }

void Skorapka::zpracuj(zpravy::UmistiPilulku&) {
  // The hooks in napojeni are optional, here and below: one that is not set is skipped, as calling
  // an empty std::function would throw.
  if (napojeni.posadPilulku) napojeni.posadPilulku();
}

void Skorapka::zpracuj(zpravy::ZalozkyVytrzene& z) {
  // The state takes the new tabs before the hook asks for a redraw, so that the redraw finds them
  // there.
  s_.kresleniZalozkyVytrzene(radkyZalozek(z.zalozky), z.aktivni);
  if (napojeni.prekresliVytrzenou) napojeni.prekresliVytrzenou();  // not only at its clock's next tick
}

void Skorapka::zpracuj(zpravy::StavRelace& z) {
  // The text goes to two places: the drawing state always, the pill only when its hook is set.
  s_.kresleniMetrikyRelace(z.text);
  if (napojeni.pilulka) napojeni.pilulka(z.text);
}

void Skorapka::zpracuj(zpravy::CekaniRelace& z) { s_.kresleniCekaniRelace(z.text, z.krok); }

void Skorapka::zpracuj(zpravy::MonitoryRelace& z) { s_.kresleniMonitory(z.pocet, z.zobrazeny); }

void Skorapka::zpracuj(zpravy::HlaskaRelace& z) {
  s_.kresleniHlaskaRelace(z.text);
  // The message goes away through this timer: when it runs out, casovacVyprsel empties the text.
  o_.casovac(casovac::HlaskaRelace, casovac::DelkaHlasky, false);
}

void Skorapka::zpracuj(zpravy::KlavesniceRelace& z) { s_.kresleniKlavesniceRelace(z.vzdalena); }

void Skorapka::zpracuj(zpravy::KvalitaRelace& z) { s_.kresleniKvalitaRelace(z.volba); }

void Skorapka::zpracuj(zpravy::ZvukRelace& z) { s_.kresleniZvukRelace(z.volba); }

void Skorapka::zpracuj(zpravy::RoztazeniRelace& z) { s_.kresleniRoztazeno(z.roztazeno); }

void Skorapka::zpracuj(zpravy::CelaObrazovka& z) {
  // A repeated request ends here, so the window is not switched again into the mode it is already
  // in.
  if (z.zapnout == s_.kresleniJeCelaObrazovka()) return;
  s_.kresleniCelaObrazovka(z.zapnout);
  o_.celaObrazovka(z.zapnout);
  // Last, once both the state and the window are in the new mode, because the place left for the
  // session depends on it: at scale 2 its top is 170 normally and 88 in full screen.
  poZmeneVelikosti();
}

void Skorapka::zpracuj(zpravy::PozadejOVytrzeni& z) {
  if (napojeni.vytrhni) napojeni.vytrhni(z);
}

void Skorapka::zpracuj(zpravy::VytrzenaRelace& z) {
  s_.kresleniVytrzenaRelace(z.titulek, z.sledovani, z.maUkoncit, z.maOdejit, z.odKdy);
}

void Skorapka::zpracuj(zpravy::Vytrzeno& z) { s_.kresleniVytrzeno(z.vytrzeno); }

void Skorapka::zpracuj(zpravy::ZavriVytrzenou&) {
  if (napojeni.zavriVytrzenou) napojeni.zavriVytrzenou();
}

void Skorapka::zpracuj(zpravy::VytrzenouDoPopredi&) {
  if (napojeni.vytrzenouDoPopredi) napojeni.vytrzenouDoPopredi();
}

void Skorapka::zpracuj(zpravy::Nahravani& z) {
  s_.kresleniNahravani(z.stav, z.text);
  // Recording news reaches the detached window right away, and after the state already holds it.
  if (napojeni.prekresliVytrzenou) napojeni.prekresliVytrzenou();
}

}  // namespace okno
