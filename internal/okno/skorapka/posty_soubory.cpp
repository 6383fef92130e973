// The posted updates of the files tab: panes, transfer, places, sorting, search and its question.
#include "okno/skorapka/posty.hpp"

namespace okno {

void Skorapka::zpracuj(zpravy::OtevriSoubory& z) { s_.kresleniSouboryOtevri(z.stroj); }

void Skorapka::zpracuj(zpravy::ZavriSoubory&) {
  const bool mazat = s_.soubory.mazatBezPtani, skryte = s_.soubory.skryte;
  // The application's question is not the files view's: it stays open for its asker.
  const OtazkaSouboru otazka = s_.soubory.otazka;
  s_.soubory = StavSouboru{};
  s_.soubory.mazatBezPtani = mazat, s_.soubory.skryte = skryte;
  if (otazka.otevrena && otazka.odAplikace) s_.soubory.otazka = otazka;
  for (auto& p : s_.panely) p = PanelSouboru{};
}

void Skorapka::zpracuj(zpravy::PanelSouboru&) {
  // Never here: OknoAplikace::zarad parses a listing off the window thread and swaps it in
  // itself, so that up to 120 MiB are never parsed on the window thread.
}

void Skorapka::zpracuj(zpravy::Prenos& z) { s_.kresleniPrenos(z.soubor, z.detail, z.promile); }

void Skorapka::zpracuj(zpravy::AktivniMisto& z) { s_.kresleniSouboryMisto(z.vzdaleny ? 1 : 0, z.misto); }

void Skorapka::zpracuj(zpravy::VolnoSouboru& z) { s_.kresleniSouboryVolno(z.vzdaleny ? 1 : 0, z.text); }

void Skorapka::zpracuj(zpravy::RychlostSouboru& z) { s_.kresleniSouboryRychlost(z.text); }

void Skorapka::zpracuj(zpravy::StavPrenosu& z) { s_.kresleniStavPrenosu(z.stav, s_.soubory.prenosNavazatelny); }

void Skorapka::zpracuj(zpravy::ObnovaPrenosu& z) { s_.kresleniStavPrenosu(s_.soubory.prenosStav, z.mozna); }

void Skorapka::zpracuj(zpravy::RazeniSouboru& z) { s_.kresleniSouboryRazeni(z.vzdaleny ? 1 : 0, z.podleData); }

void Skorapka::zpracuj(zpravy::SmazHledaniSouboru& z) {
  if (napojeni.smazHledaniSouboru) napojeni.smazHledaniSouboru(z.vzdaleny ? 1 : 0);
}

void Skorapka::zpracuj(zpravy::MazatBezPtani& z) { s_.kresleniSouboryMazatBezPtani(z.zapnuto); }

void Skorapka::zpracuj(zpravy::OtazkaPanelu& z) {
  s_.kresleniSouboryOtevriOtazku(z.nadpis, z.text, z.prvni, z.druha, z.treti, z.nabidnoutNeptat);
}

}  // namespace okno
