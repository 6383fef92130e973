/*
 * Client side of the service's commands: each public function turns its arguments into a JSON
 * request, sends it over the pipe under a command name, and decodes the reply into the type it
 * returns. The pipe name and the stop token are process-wide settings shared by all calls and
 * guarded by one mutex. They should be set before the first call they are meant to affect.
 */
#include <filesystem>
#include <mutex>

#include "sprava/sprava.hpp"
#include "sprava/zadosti.hpp"

namespace sprava {

namespace {

std::mutex rouraZamek;
std::string roura_(roura::JmenoRoury);  // rouraZamek
std::stop_token zastaveni_;             // rouraZamek

// Returns a copy, so the lock is released before the call over the pipe starts and a slow service
// does not block the setters.
std::string kam() {
  std::lock_guard l(rouraZamek);
  return roura_;
}

roura::VolbyVolani volby() {
  std::lock_guard l(rouraZamek);
  return {.zastaveni = zastaveni_};
}

zaklad::Vysledek<void> zavolej(std::string_view druh, const std::optional<zaklad::Json>& data = std::nullopt) {
  return roura::ZavolejNa(kam(), true, druh, data, {}, volby());
}

template <class T>
zaklad::Vysledek<T> zavolej(std::string_view druh, const std::optional<zaklad::Json>& data = std::nullopt) {
  T cil{};
  // The decoder's own result is handed back to the call, so a reply that does not fit `T` comes
  // out as an error instead of a half-filled value.
  auto r = roura::ZavolejNa(
      kam(), true, druh, data, [&](const zaklad::Json& j) { return zaklad::dekodujUzel(j, cil); }, volby());
  if (!r) return zaklad::selhani(r.error());
  return cil;
}

zaklad::Vysledek<std::vector<portal::Pravo>> prava(const zaklad::Vysledek<portal::Pristup>& r) {
  if (!r) return zaklad::selhani(r.error());
  return r->Prava;
}

}  // namespace

void NastavRouru(std::string jmeno) {
  std::lock_guard l(rouraZamek);
  roura_ = std::move(jmeno);
}

void NastavZastaveni(std::stop_token zastaveni) {
  std::lock_guard l(rouraZamek);
  zastaveni_ = std::move(zastaveni);
}

zaklad::Vysledek<Stav> NactiStav() { return zavolej<Stav>("stav"); }

// A failed call also gives false, so false does not prove that the machine is unpaired.
bool Pridan() {
  auto s = NactiStav();
  return s && s->Pridan;
}

zaklad::Vysledek<Stav> Sparuj(std::string_view kod) {
  return zavolej<Stav>("sparuj", zaklad::Json(zadostSparuj{std::string(kod)}));
}

zaklad::Vysledek<void> Vypni() { return zavolej("vypni"); }

zaklad::Vysledek<void> Aktualizuj(std::string_view soubor) {
  // The service does not share our current folder.
  std::error_code e;
  auto cesta = std::filesystem::absolute(std::filesystem::path(soubor), e);
  // If the absolute path cannot be determined, the path goes out as it was given.
  const std::string plna = e ? std::string(soubor) : cesta.string();
  return zavolej("aktualizuj", zaklad::Json(zadostAktualizace{plna}));
}

zaklad::Vysledek<portal::Volba> NactiVolbu() { return zavolej<portal::Volba>("volba-nacti"); }

zaklad::Vysledek<void> UlozVolbu(const portal::Volba& volba) { return zavolej("volba-uloz", zaklad::Json(volba)); }

zaklad::Vysledek<std::vector<portal::Pravo>> NactiPristup() { return prava(zavolej<portal::Pristup>("pristup-nacti")); }

zaklad::Vysledek<std::vector<portal::Pravo>> UlozPristup(const portal::Prava& p) {
  return prava(zavolej<portal::Pristup>("pristup-uloz", zaklad::Json(zadostPrava{p})));
}

zaklad::Vysledek<portal::KdoMaPristup> NactiKdoMaPristup() { return zavolej<portal::KdoMaPristup>("kdo-ma-pristup"); }

zaklad::Vysledek<portal::KdoMaPristup> NastavTechnika(std::int64_t technik, std::string_view akce,
                                                      const portal::Prava& p) {
  return zavolej<portal::KdoMaPristup>("nastav-technika", zaklad::Json(zadostTechnik{technik, std::string(akce), p}));
}

}  // namespace sprava
