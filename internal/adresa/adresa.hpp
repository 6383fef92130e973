// Service and portal addresses from the command line or the portal: normalised, and refused
// when tokens would travel over plain http to another computer.
#pragma once

#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace adresa {

// The development setting that allows plain http to a computer other than this one.
inline constexpr std::string_view PromennaNezabezpecene = "VORLANEX_NEZABEZPECENE";

// "https://" added when no scheme is written; https accepted, http only to this computer
// (or with VORLANEX_NEZABEZPECENE set), anything else refused. Blank stays as it is.
zaklad::Vysledek<std::string> Zabezpec(std::string_view adresa);

// Whether the host (without port) is this computer: localhost, *.localhost, loopback addresses.
bool JeMistni(std::string_view host);

// Zabezpec, or "✗ label: error" on standard error and exit code 2.
std::string MusiBytZabezpecena(std::string_view adresa, std::string_view popisek);

}  // namespace adresa
