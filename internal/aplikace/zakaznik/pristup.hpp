// The technician's extra-rights request after pairing and the list of technicians with access.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace aplikace {

struct Aplikace;

// The four rights of the access screen's columns, in their order.
inline constexpr std::array<std::string_view, 4> poradiPrav = {"smi_soubory", "smi_restart", "smi_instalovat",
                                                               "smi_nahravat"};

// Lower case for the names of rights: ASCII and the accented Latin capitals (all of Czech).
std::string malymi(std::string_view s);
// Rights and keys as the log writes them: "map[a:true b:false]", "[a b]".
std::string vypisPrav(const portal::Prava& prava);
std::string vypisKlicu(const std::vector<std::string>& klice);

// After pairing without a pending choice: the request against the customer's saved choice.
void porovnejSeZadosti(Aplikace& a);
void ukazZadostNavic(Aplikace& a, const std::vector<std::string>& klice);
// Fills and shows the access screen and keeps what it showed for the clicks.
void ukazKdo(const std::string& souhrn, const portal::KdoMaPristup& kdo);
// "naposledy …" for an RFC 3339 time; empty for an empty or unreadable one.
std::string vetaNaposledy(std::string_view cas, zaklad::Cas ted);

}  // namespace aplikace
