// Invitation codes: cleaned, checked and found in links, file names and download traces.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kod/kod.hpp"

namespace portal {

// Cleaning, the rule and a link's code are the code package's (the window checks links too).
using kod::JePlatnyKodPozvanky;
using kod::KodZOdkazu;
using kod::UklidKodPozvanky;
// The first valid code found in the parts of a path, from the file name back toward the first
// folder, or empty.
std::string KodZCesty(std::string_view cesta);
// The code that came with the program at `cesta`: the download's origin, the file name or a folder
// (only when `znamy` says the portal knows it: a folder's name may merely end like a code), then the
// remembered code of the profile folder; empty when there is none.
std::string NactiPozvanku(std::string_view cesta, const std::function<bool(const std::string&)>& znamy);

// The steps of the search.
std::string kodZOdkazu(std::string_view adresa);   // the query parameter "pozvanka" of an address
std::string kodZCasti(std::string_view cast);      // "Vorlanex-k3m9x2p7q4 (2).exe" → "k3m9x2p7q4"
std::string kodZeStazeni(std::string_view cesta);  // from the file's recorded download addresses

}  // namespace portal
