// Helpers of the recording tests: real coded frames, the clusters of a written file read back,
// and the real tools that read what we write.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testy/annexb.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/bajty.hpp"

namespace zkousky {

using Snimky = std::vector<zaklad::Bajty>;

inline std::string ctiSoubor(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A tool's standard output; empty with a failed assertion when it did not end with 0.
inline std::string vystupNastroje(const std::vector<std::string>& argv) {
  std::string vystup;
  const int kod = testy::spustNaDispleji("", argv, &vystup);
  EXPECT_EQ(kod, 0) << argv.front();
  return vystup;
}

// `pocet` frames of a moving test picture coded by ffmpeg (one key frame every `gop`), cut into
// access units at their delimiters.
inline Snimky proud(const std::string& kodek, int pocet, int sirka, int vyska, int gop = 1000) {
  const bool hevc = kodek == "hevc";
  const std::string soubor =
      (std::filesystem::temp_directory_path() / fmt::format("nahravani-{}-{}.es", getpid(), kodek)).string();
  std::vector<std::string> a{"ffmpeg",
                             "-hide_banner",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             fmt::format("testsrc2=size={}x{}:rate=30", sirka, vyska),
                             "-frames:v",
                             std::to_string(pocet),
                             "-pix_fmt",
                             "yuv420p",
                             "-bsf:v",
                             fmt::format("{}_metadata=aud=insert", kodek)};
  if (hevc) {
    a.insert(a.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                       fmt::format("bframes=0:keyint={}:min-keyint={}:log-level=error", gop, gop), "-f", "hevc"});
  } else {
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", std::to_string(gop), "-f", "h264"});
  }
  a.push_back(soubor);
  vystupNastroje(a);
  const std::string d = ctiSoubor(soubor);
  std::filesystem::remove(soubor);
  return testy::rozdelNaSnimky(zaklad::Bajty(d.begin(), d.end()), hevc);
}

// Whether a frame of `proud` starts a new picture sequence (carries a sequence parameter set).
inline bool jeKlicovy(const zaklad::Bajty& s, const std::string& kodek) {
  for (std::size_t i = 0; i + 4 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      const std::uint8_t c = s[i + 3];
      if (kodek == "hevc" ? ((c >> 1) & 0x3F) == 33 : (c & 0x1F) == 7) return true;
    }
  }
  return false;
}

// A block of a cluster as read back.
struct Blok {
  int stopa;
  int rel;
  std::uint8_t priznaky;
  std::size_t delka;
};
struct Cluster {
  std::uint64_t cas;
  std::vector<Blok> bloky;
};

// The clusters of a recording file from offset `od` (the header's end), read by EBML rules.
inline std::vector<Cluster> clustery(const std::string& f, std::size_t od) {
  auto vint = [&](std::size_t& i, bool znacka) {
    const auto prvni = static_cast<std::uint8_t>(f.at(i));
    int n = 1;
    while (n <= 8 && !(prvni & (0x80 >> (n - 1)))) ++n;
    std::uint64_t v = znacka ? prvni : (prvni & (0xFF >> n));
    for (int k = 1; k < n; ++k) v = (v << 8) | static_cast<std::uint8_t>(f.at(i + k));
    i += n;
    return v;
  };
  std::vector<Cluster> r;
  std::size_t i = od;
  while (i < f.size()) {
    EXPECT_EQ(vint(i, true), 0x1F43B675u) << "na " << i;
    const std::size_t velikost = vint(i, false);
    const std::size_t konec = i + velikost;
    Cluster c{};
    EXPECT_EQ(vint(i, true), 0xE7u);
    const std::size_t n = vint(i, false);
    for (std::size_t k = 0; k < n; ++k) c.cas = (c.cas << 8) | static_cast<std::uint8_t>(f.at(i++));
    while (i < konec) {
      EXPECT_EQ(vint(i, true), 0xA3u);
      const std::size_t delka = vint(i, false);
      const std::size_t data = i;
      const int stopa = static_cast<int>(vint(i, false));
      const auto rel =
          static_cast<std::int16_t>((static_cast<std::uint8_t>(f.at(i)) << 8) | static_cast<std::uint8_t>(f.at(i + 1)));
      c.bloky.push_back({stopa, rel, static_cast<std::uint8_t>(f.at(i + 2)), delka - 4});
      i = data + delka;
    }
    EXPECT_EQ(i, konec);
    r.push_back(std::move(c));
  }
  return r;
}

}  // namespace zkousky
