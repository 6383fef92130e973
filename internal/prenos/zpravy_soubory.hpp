// Messages of the "soubory" channel that stop a transfer; the file service builds the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zaklad/bajty.hpp"

namespace prenos {

// Longest text of a failure or refusal, in bytes.
inline constexpr std::size_t NejdelsiSelhani = 200;

// "FY": stop the transfer in progress.
inline constexpr std::uint8_t RizeniZrusit = 1;
inline constexpr std::uint8_t RizeniPozastavit = 2;
zaklad::Bajty ZabalRizeni(std::uint8_t kod);
// Exactly 3 bytes with code 1 or 2.
std::optional<std::uint8_t> RozbalRizeni(zaklad::Pohled zprava);

// "FX": a problem or refusal of the transfer in progress; the text is cut to 200 bytes at a
// character boundary.
zaklad::Bajty ZabalSelhani(std::string_view text);
// The rest of the message, which must be valid UTF-8.
std::optional<std::string> RozbalSelhani(zaklad::Pohled zprava);

}  // namespace prenos
