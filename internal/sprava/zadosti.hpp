// The data of the requests, as the client writes and the handler reads them.
#pragma once

#include <cstdint>
#include <string>

#include "portal/zaznamy.hpp"
#include "zaklad/json.hpp"

namespace sprava {

struct zadostSparuj {
  std::string Kod;
};
struct zadostAktualizace {
  std::string Soubor;
};
struct zadostPrava {
  portal::Prava Prava;
};
struct zadostTechnik {
  std::int64_t Technik = 0;
  std::string Akce;
  portal::Prava Prava;  // left out when empty
};

// Each dekoduj reads the keys that the to_json of the same struct writes, so a key renamed on one
// side alone breaks the exchange.
inline void dekoduj(zaklad::JsonCtenar& r, zadostSparuj& z) { r.pole("kod", z.Kod); }
inline void dekoduj(zaklad::JsonCtenar& r, zadostAktualizace& z) { r.pole("soubor", z.Soubor); }
inline void dekoduj(zaklad::JsonCtenar& r, zadostPrava& z) { r.pole("prava", z.Prava); }
inline void dekoduj(zaklad::JsonCtenar& r, zadostTechnik& z) {
  r.pole("technik", z.Technik).pole("akce", z.Akce).pole("prava", z.Prava);
}

inline void to_json(zaklad::Json& j, const zadostSparuj& z) { j = zaklad::Json{{"kod", z.Kod}}; }
inline void to_json(zaklad::Json& j, const zadostAktualizace& z) { j = zaklad::Json{{"soubor", z.Soubor}}; }
// An empty Prava is still written here as an explicit value, unlike in zadostTechnik, where the
// key disappears.
inline void to_json(zaklad::Json& j, const zadostPrava& z) { j = zaklad::Json{{"prava", z.Prava}}; }
inline void to_json(zaklad::Json& j, const zadostTechnik& z) {
  j = zaklad::Json{{"technik", z.Technik}, {"akce", z.Akce}};
  // Added after the object is built, since an initializer list cannot skip a key. dekoduj asks for
  // "prava" either way, so an object without it has to stay readable.
  if (!z.Prava.empty()) j["prava"] = z.Prava;
}

}  // namespace sprava
