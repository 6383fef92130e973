/*
 * Forwards the application's requests to the sprava client and hands back its results, replacing
 * just the error for a service that is not running. The calls that return a result pass through
 * prelozeno, so callers see one wording whichever request failed. The second half keeps a
 * replaceable installer behind a mutex, which opravSluzbu fills with options and runs through
 * nainstalujProVsechny.
 */
#include "aplikace/spolecne/sluzba.hpp"

#include <mutex>

#include <fmt/format.h>

#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

const zaklad::Chyba ChybaSluzbaNebezi = zaklad::Chyba::pevna("služba Vorlanex neběží — zkuste přeinstalovat aplikaci");
const zaklad::Chyba ChybaInstalaceNeniHotova = zaklad::Chyba::pevna("usazení aplikace není na téhle platformě hotové");

namespace {

// Guards instalator_, which may be set, queried and copied from different threads.
std::mutex instalatorZamek;
Instalator instalator_;

// Only the error is touched; a successful result passes through with its value.
template <class T>
zaklad::Vysledek<T> prelozeno(zaklad::Vysledek<T> r) {
  if (!r) return zaklad::selhani(prekladChybySluzby(r.error()));
  return r;
}

}  // namespace

zaklad::Chyba prekladChybySluzby(const zaklad::Chyba& c) {
  // Only the plain "no socket" error; a socket that fails otherwise or is held by a stranger keeps
  // its own text.
  if (c == roura::ChybaNebezi) return ChybaSluzbaNebezi;
  return c;
}

// Any error counts as no answer, so there is nothing to translate.
bool sluzbaOdpovida() { return sprava::NactiStav().has_value(); }

zaklad::Vysledek<portal::Volba> nactiVolbu() { return prelozeno(sprava::NactiVolbu()); }

zaklad::Vysledek<void> ulozVolbu(bool vyplnena, const portal::Prava& prava) {
  portal::Volba v;
  v.Vyplnena = vyplnena;
  v.Prava = prava;
  return prelozeno(sprava::UlozVolbu(v));
}

zaklad::Vysledek<std::vector<portal::Pravo>> nactiPristupStroje() { return prelozeno(sprava::NactiPristup()); }

zaklad::Vysledek<std::vector<portal::Pravo>> ulozPristupStroje(const portal::Prava& prava) {
  return prelozeno(sprava::UlozPristup(prava));
}

zaklad::Vysledek<portal::KdoMaPristup> nactiKdoMaPristup() { return prelozeno(sprava::NactiKdoMaPristup()); }

zaklad::Vysledek<portal::KdoMaPristup> nastavTechnikaStroje(std::int64_t technik, std::string_view akce,
                                                            const portal::Prava& prava) {
  return prelozeno(sprava::NastavTechnika(technik, akce, prava));
}

zaklad::Vysledek<void> sparujPozvankou(std::string_view kod,
                                       const std::function<void(std::string_view)>& stavovyRadek) {
  // The callback may be empty, and calling an empty std::function would throw.
  if (stavovyRadek) stavovyRadek("Přidávám počítač…");
  auto s = prelozeno(sprava::Sparuj(kod));
  // The error is wrapped anew because this function returns no value, while Sparuj's result
  // carries one.
  if (!s) return zaklad::selhani(s.error());
  zaklad::loguj("trvalý přístup: spárováno jako {}", zaklad::bezRidicich(s->Uid));
  if (stavovyRadek) stavovyRadek("Hotovo. Technik se teď může připojit i bez vás.");
  return zaklad::ok();
}

zaklad::Vysledek<void> vypniTrvalyStroje() { return prelozeno(sprava::Vypni()); }

// Passing an empty Instalator removes the current one.
void nastavInstalator(Instalator i) {
  std::lock_guard l(instalatorZamek);
  instalator_ = std::move(i);
}

bool instalatorNastaven() {
  std::lock_guard l(instalatorZamek);
  return static_cast<bool>(instalator_);
}

zaklad::Vysledek<void> nainstalujProVsechny(const VolbyInstalace& v) {
  Instalator i;
  {
    // The installer is copied under the lock and run outside it. Holding the lock during a long
    // installation would block the two functions above, and an installer calling either of them
    // would deadlock.
    std::lock_guard l(instalatorZamek);
    i = instalator_;
  }
  if (!i) return zaklad::selhani(ChybaInstalaceNeniHotova);
  return i(v);
}

std::string naPortalu(std::string_view portal, std::string_view cesta) {
  while (!portal.empty() && portal.back() == '/') portal.remove_suffix(1);
  return fmt::format("{}/{}", portal, cesta);
}

zaklad::Vysledek<void> opravSluzbu(std::string_view portal) {
  // The shortcut and start options keep the defaults of VolbyInstalace; just the address and the
  // progress log are filled in.
  VolbyInstalace v;
  v.Seznameni = naPortalu(portal, "seznameni");
  v.Prubeh = [](std::string_view krok) { zaklad::loguj("oprava instalace: {}", krok); };
  return nainstalujProVsechny(v);
}

}  // namespace aplikace
