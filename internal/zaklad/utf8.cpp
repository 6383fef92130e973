/*
 * Decodes, checks, cuts, counts and converts UTF-8. dalsiZnak is the one decoder, and the
 * functions that walk a text step by it, so they agree on what an invalid byte is. It moves at
 * least one byte even on a bad sequence, which is what ends their loops on any input.
 * orizniNaHraniciZnaku and pridejZnak do without it.
 */
#include "zaklad/utf8.hpp"

namespace zaklad {

// The caller must ensure i < s.size(), as the first byte is read unchecked.
std::int32_t dalsiZnak(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int n;
  std::int32_t z, min;
  // C0 and C1 are left out because they could only begin overlong forms.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
    z = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    z = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    z = c & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // Checked before the continuation bytes are read. A cut sequence gives up only its first byte,
  // so each of its remaining bytes is judged anew.
  if (i + static_cast<std::size_t>(n) >= s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= n; ++k) {
    const std::uint8_t d = b(i + k);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    // Six bits join per byte: C5 BE starts as 5 and becomes 0x17E, "ž".
    z = (z << 6) | (d & 0x3F);
  }
  // `min` catches overlong forms the first byte lets through: E0 80 AF decodes to 0x2F, below
  // 0x800.
  if (z < min || z > 0x10FFFF || (z >= 0xD800 && z <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += n + 1;
  return z;
}

bool platneUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<std::uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (dalsiZnak(s, i) < 0) return false;
  }
  return true;
}

std::string_view orizniPlatne(std::string_view s, std::size_t max) {
  std::size_t i = 0, konec = 0;
  while (i < s.size()) {
    std::size_t j = i;
    // `j` is a copy, so a character that is invalid or ends past `max` leaves `konec` before it.
    if (dalsiZnak(s, j) < 0 || j > max) break;
    i = konec = j;
  }
  return s.substr(0, konec);
}

std::string_view orizniNaHraniciZnaku(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  // s[max] exists, since the text is longer than `max`. A continuation byte there means the cut is
  // inside a character.
  std::size_t k = max;
  while (k > 0 && (static_cast<std::uint8_t>(s[k]) & 0xC0) == 0x80) --k;
  return s.substr(0, k);
}

void pridejZnak(std::string& cil, char32_t z) {
  if (z > 0x10FFFF || (z >= 0xD800 && z <= 0xDFFF)) z = 0xFFFD;
  if (z < 0x80) {
    cil.push_back(static_cast<char>(z));
  } else if (z < 0x800) {
    cil.push_back(static_cast<char>(0xC0 | (z >> 6)));
    cil.push_back(static_cast<char>(0x80 | (z & 0x3F)));
  } else if (z < 0x10000) {
    cil.push_back(static_cast<char>(0xE0 | (z >> 12)));
    cil.push_back(static_cast<char>(0x80 | ((z >> 6) & 0x3F)));
    cil.push_back(static_cast<char>(0x80 | (z & 0x3F)));
  } else {
    cil.push_back(static_cast<char>(0xF0 | (z >> 18)));
    cil.push_back(static_cast<char>(0x80 | ((z >> 12) & 0x3F)));
    cil.push_back(static_cast<char>(0x80 | ((z >> 6) & 0x3F)));
    cil.push_back(static_cast<char>(0x80 | (z & 0x3F)));
  }
}

std::size_t pocetZnaku(std::string_view s) {
  std::size_t i = 0, n = 0;
  while (i < s.size()) {
    dalsiZnak(s, i);
    ++n;
  }
  return n;
}

// Three bytes per unit suffice: one unit comes from at most three bytes, two units from four. No
// terminating zero is written.
std::size_t kopirujJednotky(std::string_view s, std::size_t jednotek, char* cil) {
  std::size_t i = 0, jednotky = 0, n = 0;
  while (i < s.size()) {
    const std::size_t od = i;
    const std::int32_t z = dalsiZnak(s, i);
    const std::size_t u = z >= 0x10000 ? 2 : 1;
    // The first character that doesn't fit ends the copy, even if a later one would: "ab😀c" with 3
    // units gives "ab".
    if (jednotky + u > jednotek) break;
    jednotky += u;
    if (z < 0) {  // U+FFFD: one unit, three bytes
      cil[n++] = static_cast<char>(0xEF);
      cil[n++] = static_cast<char>(0xBF);
      cil[n++] = static_cast<char>(0xBD);
    } else {
      for (std::size_t k = od; k < i; ++k) cil[n++] = s[k];
    }
  }
  return n;
}

std::size_t jednotkyUtf16(std::string_view s) {
  std::size_t i = 0, n = 0;
  while (i < s.size()) n += dalsiZnak(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::u16string naUtf16(std::string_view s) {
  std::u16string v;
  // Enough for any input, as no character takes more units than it has bytes.
  v.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::int32_t z = dalsiZnak(s, i);
    if (z < 0) z = 0xFFFD;
    if (z >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its lower ten 0x200 give
      // DE00.
      v += static_cast<char16_t>(0xD800 + ((z - 0x10000) >> 10));
      v += static_cast<char16_t>(0xDC00 + ((z - 0x10000) & 0x3FF));
    } else {
      v += static_cast<char16_t>(z);
    }
  }
  return v;
}

}  // namespace zaklad
