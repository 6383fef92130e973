// What the tests of file transfers between the real roles share: the transmitter's user, the
// machine's folders in the test's own mount namespace, files of random bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "testy/https.hpp"

namespace zkouska {

// The transmitter runs as the ordinary user 1000: its file work then needs no console user.
inline constexpr uid_t Uzivatel = 1000;

// In this mount namespace: its lock folder, the service's data folder (root's, as the installation
// leaves it: the transmitter of user 1000 keeps its transfer records in that user's own data
// folder) and the test authority's bundle where that user can read it.
inline bool pripravSlozkyStroje() {
  if (::mount("none", "/run/lock", "tmpfs", 0, "mode=1777") != 0 ||
      ::mount("none", "/var/lib", "tmpfs", 0, "mode=1777") != 0) {
    return false;
  }
  const std::string ca = "/var/lib/ca.crt";
  {
    std::ifstream z(testy::souborCA(), std::ios::binary);
    std::ofstream(ca, std::ios::binary) << z.rdbuf();
  }
  return ::mkdir("/var/lib/vorlanex", 0755) == 0 && ::chmod(ca.c_str(), 0644) == 0 &&
         ::mount(ca.c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr) == 0;
}

// Hands a folder to the transmitter's user.
inline void predej(const std::string& cesta) { ASSERT_EQ(::chown(cesta.c_str(), Uzivatel, Uzivatel), 0) << cesta; }

// A file of `velikost` random bytes (the same for the same size).
inline void naplnSoubor(const std::filesystem::path& cesta, std::size_t velikost) {
  std::mt19937 gen(static_cast<unsigned>(velikost));
  std::string data(velikost, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  std::ofstream(cesta, std::ios::binary) << data;
}

}  // namespace zkouska
