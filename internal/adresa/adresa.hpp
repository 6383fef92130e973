// Service and portal addresses from the command line or the portal: normalised, and refused
// when tokens would travel over plain http to another computer.
#pragma once

#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace adresa {

// "https://" added when no scheme is written; https accepted, http only to this computer,
// anything else refused. Blank stays as it is.
zaklad::Vysledek<std::string> Zabezpec(std::string_view adresa);

// Whether the host (without port) is this computer: localhost, *.localhost, loopback addresses.
bool JeMistni(std::string_view host);

// Where a deployment names its servers, for the service (its unit reads the file) and the
// application alike: a line VORLANEX_SLUZBA=https://host/seznameni, and VORLANEX_STUN with its STUN
// servers.
inline constexpr std::string_view SouborNasazeni = "/etc/default/vorlanex";
inline constexpr std::string_view PromennaNasazeni = "VORLANEX_SLUZBA";
inline constexpr std::string_view PromennaStun = "VORLANEX_STUN";

// The signalling address of this build (its setting VORLANEX_ADRESA_SEZNAMENI): where the service
// waits, and the application's portal less "/seznameni", when the deployment names none.
std::string VychoziSluzba();

// A value of the deployment and where it came from, for an administrator's eyes:
// "VORLANEX_SLUZBA v /etc/default/vorlanex" or "VORLANEX_SLUZBA z prostředí" (empty with no value).
struct Hodnota {
  std::string text;
  std::string zdroj;
  std::string chybaSouboru;  // why a deployment file that is there was not read (too big, no rights)
};

// A variable of the deployment (VORLANEX_SLUZBA, the signalling address), with its source: from the
// environment (where the service's unit put it), else its last assignment in the deployment file
// (quotes taken off); empty when neither names one. A file that is there but cannot be read (too
// big, no rights) is logged and said in chybaSouboru.
Hodnota HodnotaNasazeniSeZdrojem(std::string_view promenna);
// The deployment file read from now on (tests; empty: the system's).
void NastavSouborNasazeni(std::string cesta);

// The portal of a signalling address: the address without a final "/seznameni" (or "/").
std::string PortalSluzby(std::string_view sluzba);

// Zabezpec, or "✗ label: error" on standard error and exit code 2.
std::string MusiBytZabezpecena(std::string_view adresa, std::string_view popisek);

}  // namespace adresa
