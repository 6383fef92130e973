// What the update tests share: whole files read and written, SHA-256 in hex.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace aktualizace::zkousky {

inline std::string precti(const std::string& cesta) {
  std::ifstream in(cesta, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written whole, runnable by its owner.
inline void zapis(const std::string& cesta, const std::string& obsah) {
  std::ofstream(cesta, std::ios::binary) << obsah;
  std::filesystem::permissions(cesta, std::filesystem::perms::owner_all);
}

// The hex SHA-256 the portal gives for a build.
inline std::string sha256(const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
  std::string s;
  for (unsigned i = 0; i < n; ++i) s += fmt::format("{:02x}", d[i]);
  return s;
}

}  // namespace aktualizace::zkousky
