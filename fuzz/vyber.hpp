// What the message targets share: a check that aborts, comparing bytes, and the entry whose first
// byte picks the decoder and puts that decoder's tag before the rest, so that the fuzzer need not
// find the tag first; a selector of 128 or more leaves the message as it came, tag refusals included.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zaklad/bajty.hpp"

namespace vyber {

inline void over(bool podminka) {
  if (!podminka) std::abort();
}

inline bool stejne(zaklad::Pohled a, zaklad::Pohled b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Calls zkus(selector, message) with the tag tagy[selector % N] in front.
template <std::size_t N, class F>
void sTagem(const std::uint8_t* data, std::size_t size, const char* const (&tagy)[N], F zkus) {
  if (size == 0) return;
  const std::uint8_t volba = data[0];
  const std::size_t tag = volba < 128 ? std::strlen(tagy[volba % N]) : 0;
  // Exactly sized, so that a read past the end is caught.
  auto zprava = std::make_unique<std::uint8_t[]>(tag + size - 1);
  std::memcpy(zprava.get(), tagy[volba % N], tag);
  if (size > 1) std::memcpy(zprava.get() + tag, data + 1, size - 1);
  zkus(volba, zaklad::Pohled(zprava.get(), tag + size - 1));
}

}  // namespace vyber
