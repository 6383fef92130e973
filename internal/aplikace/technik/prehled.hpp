// Date and duration texts of the console's overview and session history, in local time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <map>
#include <set>
#include <vector>

#include "okno/most/zaznamy.hpp"

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace aplikace {

// An RFC 3339 text as a time; empty or invalid gives the zero time.
zaklad::Cas cas(std::string_view text);

// "0 min", "%d min", "%d h %d min".
std::string trvani(std::int64_t sekund);
// "5. 3. 09:07"; empty for an empty or invalid text.
std::string kdyText(std::string_view rfc3339);
// "od 09:07" today, "od včera 23:50" the day before, else "od " and kdyText.
std::string odKdyBezi(std::string_view rfc3339, zaklad::Cas ted);
// Whole days between the local calendar dates (never negative); −1 for an empty or invalid text.
int dniOd(std::string_view rfc3339, zaklad::Cas ted);

// The recently used machines: the portal's list, or the distinct machines of the recent sessions.
std::vector<std::int64_t> nedavneStroje(const portal::Prehled& p);

// The customer, " · " and the window's state sentence of the row (the customer only when there is one).
std::string popisRelace(zaklad::Cas ted, const okno::MinulaRelace& r);
// The history's rows in the portal's order: reachability of their machines, `Moje` for machines
// with a session tab here, local date and duration texts.
std::vector<okno::MinulaRelace> radkyRelaci(const std::vector<portal::MinulaRelace>& relace,
                                            const std::map<std::int64_t, bool>& dostupne,
                                            const std::set<std::int64_t>& bezici, zaklad::Cas ted);
// This technician's restore and wait deadlines copied into his rows (zero when none).
void dopisLhutyRelaci(std::vector<okno::MinulaRelace>& radky, const std::map<std::int64_t, zaklad::Cas>& obnovujeDo,
                      const std::map<std::int64_t, zaklad::Cas>& cekaDo);
// The rows with their descriptions, in the window's session order for `ted`.
std::vector<okno::MinulaRelace> serazeneRelace(std::vector<okno::MinulaRelace> radky, zaklad::Cas ted);

// The standard 64-bit FNV-1a hash (change detection of what the window shows).
std::uint64_t fnv1a(std::string_view data);

}  // namespace aplikace
