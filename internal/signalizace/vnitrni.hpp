// What the exchange and the waiting room share: the service's base address, the key header,
// path segments, reading the service's Date header, and the machine-event answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/http.hpp"
#include "zaklad/json.hpp"

namespace signalizace::vnitrni {

// The service address with white space and trailing "/" removed, accepted by Zabezpec.
zaklad::Vysledek<std::string> zakladAdresy(std::string_view adresa);

// X-Klic with the key when it is not empty (posliKlic). A key with control characters
// would split the header, so it is refused.
zaklad::Vysledek<void> posliKlic(std::vector<zaklad::HttpHlavicka>& hlavicky, std::string_view klic);

// One path segment: escaped, and never "." or "..".
std::string usek(std::string_view s);

// An HTTP date: the RFC 1123 form with GMT, the RFC 850 form, the ANSI C form.
std::optional<zaklad::Cas> ctiHttpDatum(std::string_view s);

// Whether a service's answer (its X-Ulozeno and Date headers) carries a description stored before
// `odKdy` (less a tolerance), as the service's clock tells; such a description is left from
// before and is logged as passed over. `prijato`: when the answer came, by this machine's clock.
bool zastaraly(const zaklad::HttpOdpoved& o, std::string_view klic, zaklad::Cas odKdy, zaklad::Cas prijato);

// The answer of a machine-event poll: the kinds of the events.
struct Udalosti {
  std::vector<std::string> druhy;
};
void dekoduj(zaklad::JsonCtenar& r, Udalosti& u);

// "15:04:05.000" in local time.
std::string casDne(zaklad::Cas c);

}  // namespace signalizace::vnitrni
