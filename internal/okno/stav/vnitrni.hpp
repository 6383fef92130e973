// Helpers of this package's own files.
#pragma once

#include <string_view>

namespace okno {

// Takes the text up to the next line feed off the front of `zbytek` (the line feed too).
inline std::string_view vezmiRadek(std::string_view& zbytek) {
  const auto lf = zbytek.find('\n');
  const std::string_view radek = zbytek.substr(0, lf);
  zbytek = lf == std::string_view::npos ? std::string_view{} : zbytek.substr(lf + 1);
  return radek;
}

}  // namespace okno
