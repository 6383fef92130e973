// The two-letter tag that begins every tagged message, for the packers and unpackers of this
// package only.
#pragma once

#include <cstddef>

#include "zaklad/bajty.hpp"

namespace prenos::tagy {

using Tag = char[3];

inline bool maTag(zaklad::Pohled z, const Tag& t) {
  return z.size() >= 2 && z[0] == static_cast<std::uint8_t>(t[0]) && z[1] == static_cast<std::uint8_t>(t[1]);
}

// An empty buffer of the message's final size, starting with its tag.
inline zaklad::Bajty sTagem(const Tag& t, std::size_t delka) {
  zaklad::Bajty b;
  b.reserve(delka);
  zaklad::Zapisovac(b).tag(t);
  return b;
}

}  // namespace prenos::tagy
