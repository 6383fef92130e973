// Helpers of this package's tests.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "soubory/soubory.hpp"
#include "testy/program.hpp"

namespace zkousky {

inline void zapisSoubor(const std::string& cesta, const std::string& obsah) {
  // The stream is a temporary, so it is flushed and closed when the statement ends and the content
  // can be read back at once.
  std::ofstream(cesta, std::ios::binary) << obsah;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string obsahSouboru(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string hex(const soubory::Sha256& o) {
  std::string r;
  for (auto b : o) r += fmt::format("{:02x}", b);
  return r;
}

// The hash as sha256sum prints it.
inline std::string sha256sum(const std::string& cesta) {
  int roura[2];
  if (::pipe2(roura, O_CLOEXEC) != 0) return "pipe";
  const pid_t pid = testy::spustNaPozadi({"sha256sum", "-b", cesta}, roura[1]);
  ::close(roura[1]);
  std::string vystup;
  // The condition never holds, so reading goes on until the pipe ends or 30 seconds pass. The end
  // is seen only because our copy of the write side was closed first.
  testy::ctiDokud(
      roura[0], vystup, [](std::string_view) { return false; }, std::chrono::seconds(30));
  ::close(roura[0]);
  EXPECT_EQ(testy::pockejNaKonec(pid), 0) << "sha256sum neproběhl";
  // The digest is everything before the first space; the file name follows it.
  return vystup.substr(0, vystup.find(' '));
}

inline const std::string prazdnyOtisk = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace zkousky
