// Helpers the portal's calls share, and the answers only one call reads (not for other packages;
// the fuzz target reads the answers through them too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portal/klient.hpp"

namespace portal::vnitrni {

using zaklad::Json;
using zaklad::Vysledek;

// One call through the request core, its answer decoded into a T.
template <class T>
Vysledek<T> dotaz(const Klient& k, std::string_view metoda, std::string_view cesta,
                  const std::optional<Json>& telo = std::nullopt) {
  T odpoved{};
  if (auto r = k.zeptejSe(metoda, cesta, telo, &odpoved); !r) return zaklad::selhani(r.error());
  return odpoved;
}

// An answer of which one key matters.
template <class T>
struct JedenKlic {
  std::string_view klic;
  T hodnota{};
};
template <class T>
void dekoduj(zaklad::JsonCtenar& r, JedenKlic<T>& j) {
  r.pole(j.klic, j.hodnota);
}

// The answer to a sign-in and to its polls while pairing.
struct OdpovedPrihlaseni {
  std::string Token, Jmeno, Stav;
};
void dekoduj(zaklad::JsonCtenar& r, OdpovedPrihlaseni& o);

// The customer's wait for a technician's request.
struct OdpovedCekarny {
  std::string Stav, Kdo, ZadostId, Firma;
  std::int64_t PlatiVterin = 0;
};
void dekoduj(zaklad::JsonCtenar& r, OdpovedCekarny& o);

// The pieces of a recording a refused finish names ("chybi" of a 409 body); empty when it names
// none or cannot be read.
std::vector<std::int64_t> chybejiciKousky(std::string_view telo);

template <class T>
Vysledek<T> dotazNaKlic(const Klient& k, std::string_view metoda, std::string_view cesta,
                        const std::optional<Json>& telo, std::string_view klic) {
  JedenKlic<T> odpoved{klic};
  if (auto r = k.zeptejSe(metoda, cesta, telo, &odpoved); !r) return zaklad::selhani(r.error());
  return std::move(odpoved.hodnota);
}

}  // namespace portal::vnitrni
