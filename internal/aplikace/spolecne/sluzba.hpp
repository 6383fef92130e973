// The application's calls to the background service over its socket (sprava's client, verified):
// one connection per call, nothing held between calls. A service that does not run becomes advice
// to reinstall; refusals of the service and failed server checks come back unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "portal/zaznamy.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// "služba Vorlanex neběží — zkuste přeinstalovat aplikaci" (its own value; compare with ==).
extern const zaklad::Chyba ChybaSluzbaNebezi;
// "usazení aplikace není na téhle platformě hotové".
extern const zaklad::Chyba ChybaInstalaceNeniHotova;

// A service that does not run → ChybaSluzbaNebezi; any other error unchanged.
zaklad::Chyba prekladChybySluzby(const zaklad::Chyba& c);

// True when the service answers "stav" (whatever it says).
bool sluzbaOdpovida();
// The customer's saved choice; an error when the service could not say it.
zaklad::Vysledek<portal::Volba> nactiVolbu();
zaklad::Vysledek<void> ulozVolbu(bool vyplnena, const portal::Prava& prava);
zaklad::Vysledek<std::vector<portal::Pravo>> nactiPristupStroje();
// The rights as the portal stored them.
zaklad::Vysledek<std::vector<portal::Pravo>> ulozPristupStroje(const portal::Prava& prava);
zaklad::Vysledek<portal::KdoMaPristup> nactiKdoMaPristup();
// `akce` is "prava", "odeber" or "vrat"; empty `prava` are not sent.
zaklad::Vysledek<portal::KdoMaPristup> nastavTechnikaStroje(std::int64_t technik, std::string_view akce,
                                                            const portal::Prava& prava);
// Pairs this computer by an invitation code; `stavovyRadek` shows progress and, on success, the
// closing line. On failure the caller shows the error.
zaklad::Vysledek<void> sparujPozvankou(std::string_view kod, const std::function<void(std::string_view)>& stavovyRadek);
zaklad::Vysledek<void> vypniTrvalyStroje();

// What a repair of the installation asks of the installer.
struct VolbyInstalace {
  bool ZastupceNaPlose = false;
  bool ZastupceVNabidce = true;
  bool SpustitPoPrihlaseni = false;
  std::string Seznameni;  // the signalling address
  std::function<void(std::string_view krok)> Prubeh;
  std::stop_token Zastaveni;  // the application's end: the administrator's prompt closes
};
// The installer for all users; unset while this platform has no installation.
using Instalator = std::function<zaklad::Vysledek<void>(const VolbyInstalace&)>;
void nastavInstalator(Instalator i);
bool instalatorNastaven();
// Runs the installer; ChybaInstalaceNeniHotova without one. Its error comes back unchanged.
zaklad::Vysledek<void> nainstalujProVsechny(const VolbyInstalace& v);
// The address `cesta` ("seznameni", "napoveda") on portal address `portal` ("/" at its end or not).
std::string naPortalu(std::string_view portal, std::string_view cesta);

// Repairs a broken installation: a full installation run for all users, with the signalling
// address taken from the portal address `portal`. The installer's error comes back unchanged.
zaklad::Vysledek<void> opravSluzbu(std::string_view portal);

}  // namespace aplikace
