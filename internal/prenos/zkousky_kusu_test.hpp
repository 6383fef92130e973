// Whole chunk messages for tests and the fuzz target's round trip. The sender itself writes only
// the header in front of data it reads straight into the message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "prenos/zpravy_soubory.hpp"

namespace prenos {

// "FD": at most DelkaKusu bytes, never empty.
inline zaklad::Bajty ZabalKus(zaklad::Pohled data) {
  zaklad::Bajty b(HlavickaKusu + data.size());
  ZapisHlavickuKusu(std::span<std::uint8_t, HlavickaKusu>(b.data(), HlavickaKusu));
  std::copy(data.begin(), data.end(), b.begin() + HlavickaKusu);
  return b;
}

// "FC".
inline zaklad::Bajty ZabalKusV2(const IdPrenosu& id, std::uint64_t offset, zaklad::Pohled data) {
  zaklad::Bajty b(HlavickaKusuV2 + data.size());
  ZapisHlavickuKusuV2(std::span<std::uint8_t, HlavickaKusuV2>(b.data(), HlavickaKusuV2), id, offset);
  std::copy(data.begin(), data.end(), b.begin() + HlavickaKusuV2);
  return b;
}

}  // namespace prenos
