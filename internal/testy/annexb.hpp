// Annex-B streams of the tests' coded pictures (ffmpeg with access unit delimiters inserted).
#pragma once

#include <cstdint>
#include <vector>

namespace testy {

// The stream cut into access units at its four-byte-start-code delimiters (H.264 type 9, HEVC type 35).
inline std::vector<std::vector<std::uint8_t>> rozdelNaSnimky(const std::vector<std::uint8_t>& d, bool hevc) {
  std::vector<std::size_t> zacatky;
  for (std::size_t i = 0; i + 5 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1 &&
        (hevc ? (d[i + 4] == 0x46 && d[i + 5] == 0x01) : d[i + 4] == 0x09)) {
      zacatky.push_back(i);
    }
  }
  zacatky.push_back(d.size());
  std::vector<std::vector<std::uint8_t>> s;
  for (std::size_t k = 0; k + 1 < zacatky.size(); ++k) {
    s.emplace_back(d.begin() + static_cast<long>(zacatky[k]), d.begin() + static_cast<long>(zacatky[k + 1]));
  }
  return s;
}

}  // namespace testy
