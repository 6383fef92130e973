// A fixed text field of the window state: UTF-8 inside, limited like a UTF-16 buffer of N units
// (N − 1 units and the terminator), so every setter cuts the same way and no character is split.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zaklad/utf8.hpp"

namespace okno {

// A text argument where "no text" differs from an empty one (setters that keep the old text).
using MoznyText = std::optional<std::string_view>;

template <std::size_t N>
class Text {
  static_assert(N >= 1);

 public:
  static constexpr std::size_t jednotek = N - 1;

  Text() = default;

  void nastav(std::string_view s) {
    delka_ = static_cast<std::uint32_t>(zaklad::kopirujJednotky(s, jednotek, znaky_.data()));
  }
  // Null keeps the old text.
  void nastavNeboNech(MoznyText s) {
    if (s) nastav(*s);
  }
  void vyprazdni() { delka_ = 0; }

  std::string_view pohled() const { return {znaky_.data(), delka_}; }
  bool prazdny() const { return delka_ == 0; }
  std::size_t jednotkyUtf16() const { return zaklad::jednotkyUtf16(pohled()); }

  // Appends one character when it still fits; false when not.
  bool pridej(char32_t znak) {
    std::string s;
    zaklad::pridejZnak(s, znak);
    if (jednotkyUtf16() + zaklad::jednotkyUtf16(s) > jednotek) return false;
    for (char c : s) znaky_[delka_++] = c;
    return true;
  }
  // Removes the last character; false when empty.
  bool odeberPosledni() {
    if (delka_ == 0) return false;
    do --delka_;
    while (delka_ > 0 && (static_cast<std::uint8_t>(znaky_[delka_]) & 0xC0) == 0x80);
    return true;
  }

  friend bool operator==(const Text& a, std::string_view b) { return a.pohled() == b; }
  friend bool operator==(const Text& a, const Text& b) { return a.pohled() == b.pohled(); }

 private:
  std::array<char, 3 * jednotek> znaky_{};
  std::uint32_t delka_ = 0;
};

}  // namespace okno
