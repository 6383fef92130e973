// Helpers the portal's calls share (not for other packages).
#pragma once

#include <optional>
#include <string_view>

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

template <class T>
Vysledek<T> dotazNaKlic(const Klient& k, std::string_view metoda, std::string_view cesta,
                        const std::optional<Json>& telo, std::string_view klic) {
  JedenKlic<T> odpoved{klic};
  if (auto r = k.zeptejSe(metoda, cesta, telo, &odpoved); !r) return zaklad::selhani(r.error());
  return std::move(odpoved.hodnota);
}

}  // namespace portal::vnitrni
