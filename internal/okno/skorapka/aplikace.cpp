#include "okno/skorapka/aplikace.hpp"

#include <memory>
#include <utility>

#include "kod/kod.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/skorapka/predani.hpp"
#include "okno/skorapka/spust.hpp"
#include "zaklad/log.hpp"

namespace okno {

namespace {

// The window PripravAplikaci installed, for Aplikace on the same thread of the start.
std::shared_ptr<OknoAplikace>& pripravene() {
  static std::shared_ptr<OknoAplikace> o;
  return o;
}

}  // namespace

void PripravAplikaci(std::string_view jmeno) {
  pripravene() = std::make_shared<OknoAplikace>(cestaPredani(jmeno));
  NastavNativniOkno(pripravene());
}

int Aplikace(const std::vector<std::string>& argumenty, std::string_view jmeno) {
  std::string odkaz;
  for (const auto& a : argumenty) {
    if (a.find("://") != std::string::npos) {
      odkaz = a;
      break;
    }
  }
  const std::string cesta = cestaPredani(jmeno);
  auto otevreno = cesta.empty() ? zaklad::Vysledek<std::unique_ptr<PrijemPredani>>(nullptr) : PrijemPredani::otevri(cesta);
  auto prijem = std::move(otevreno).value_or(nullptr);
  // Only a live listener means another instance; anything else in the socket's place (a folder) only
  // costs the hand-over, and the window opens (its start says why hand-overs cannot come).
  if (!otevreno && zaklad::jako<JinaInstance>(otevreno.error())) {
    // Another instance runs: only a link with an invitation code goes to it, else "come up".
    const bool sKodem = !kod::KodZOdkazu(odkaz).empty();
    const bool predano = predejOdkaz(cesta, sKodem ? odkaz : std::string());
    if (sKodem) {
      zaklad::chyby().pis(predano ? "odkaz předán běžící aplikaci" : "⚠ odkaz se běžící aplikaci předat nepodařilo");
    } else if (!predano) {
      zaklad::chyby().pis("⚠ běžící aplikaci se okno ukázat nepodařilo");
    }
    zaklad::chyby().pis("aplikace už běží — tahle instance končí");
    return 0;
  }
  auto okno = std::exchange(pripravene(), nullptr);
  if (!okno) {
    okno = std::make_shared<OknoAplikace>(cesta);
    NastavNativniOkno(okno);
  }
  VolbySpusteni v;
  v.prijem = std::move(prijem);  // the window listens from its own loop
  const int vysledek = okno->spust(std::move(v));
  NastavNativniOkno(nullptr);
  ZastavUlohy();
  if (okno->neotevreno() || !okno->skoncilo()) {
    zaklad::rekniUzivateli("vorlanex: okno se nepodařilo otevřít (běží grafické prostředí, je nastavený DISPLAY?)");
    return 1;
  }
  return vysledek;
}

}  // namespace okno
