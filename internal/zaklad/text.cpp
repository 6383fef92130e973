/*
 * Makes text fit for log lines, padded columns and Czech counts. Both quoting functions run
 * through escapuj, which decodes with dalsiZnak and then copies each character or replaces it by
 * an escape. No state is kept. The views returned by tvar and orizniMezery point into the caller's
 * arguments and must not outlive them.
 */
#include "zaklad/text.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "zaklad/utf8.hpp"

namespace zaklad {

namespace {
bool tisknutelny(std::int32_t z) {
  if (z < 0x20 || z == 0x7F) return false;
  if (z >= 0x80 && z < 0xA0) return false;                      // C1 controls
  if (z == 0xAD) return false;                                  // soft hyphen
  if (z == 0x061C || z == 0x200E || z == 0x200F) return false;  // bidi marks
  // Line and paragraph separators, then the bidi embeddings and overrides; the next range holds
  // the bidi isolates.
  if (z >= 0x2028 && z <= 0x202E) return false;
  if (z >= 0x2066 && z <= 0x2069) return false;
  if (z == 0xFEFF || z == 0xFFFE || z == 0xFFFF) return false;
  if (z >= 0xE000 && z <= 0xF8FF) return false;  // private use
  return true;
}

// The escapes of %q; with `uvnitrUvozovek`, a double quote is escaped too.
void escapuj(std::string& r, std::string_view s, bool uvnitrUvozovek) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t zac = i;
    const std::int32_t z = dalsiZnak(s, i);
    // dalsiZnak moved by one byte only, so just s[zac] is escaped and the byte after it is decoded
    // afresh: C3 28 gives \xc3 and then "(".
    if (z < 0) {
      r += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[zac]));
      continue;
    }
    // Each continue here goes on with the while loop, past the numeric escapes below.
    switch (z) {
      case '"': r += uvnitrUvozovek ? "\\\"" : "\""; continue;
      case '\\': r += "\\\\"; continue;
      case '\a': r += "\\a"; continue;
      case '\b': r += "\\b"; continue;
      case '\f': r += "\\f"; continue;
      case '\n': r += "\\n"; continue;
      case '\r': r += "\\r"; continue;
      case '\t': r += "\\t"; continue;
      case '\v': r += "\\v"; continue;
      default: break;
    }
    if (tisknutelny(z)) {
      r.append(s.substr(zac, i - zac));
    } else if (z < 0x80) {
      r += fmt::format("\\x{:02x}", z);
    } else if (z < 0x10000) {
      r += fmt::format("\\u{:04x}", z);
    } else {
      r += fmt::format("\\U{:08x}", z);
    }
  }
}
}  // namespace

std::string uvozovky(std::string_view s) {
  std::string r;
  r.reserve(s.size() + 2);
  r.push_back('"');
  escapuj(r, s, true);
  r.push_back('"');
  return r;
}

std::string bezRidicich(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  escapuj(r, s, false);
  return r;
}

std::string vlevo(std::string_view s, std::size_t sirka) {
  std::string r(s);
  for (std::size_t n = pocetZnaku(s); n < sirka; ++n) r.push_back(' ');
  return r;
}

std::string vpravo(std::string_view s, std::size_t sirka) {
  const std::size_t n = pocetZnaku(s);
  // The test comes before the subtraction because the sizes are unsigned: a text wider than
  // `sirka` would otherwise wrap to a huge padding.
  std::string r(n < sirka ? sirka - n : 0, ' ');
  r.append(s);
  return r;
}

std::string_view tvar(std::int64_t n, std::string_view jeden, std::string_view dva, std::string_view pet) {
  // Negating the smallest int64 would overflow, so one is added first and given back in unsigned
  // arithmetic: -3 gives 2, then 3.
  const std::uint64_t a = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
  if (a == 1) return jeden;
  if (a >= 2 && a <= 4) return dva;
  return pet;
}

std::string pocet(std::int64_t n, std::string_view jeden, std::string_view dva, std::string_view pet) {
  return fmt::format("{} {}", n, tvar(n, jeden, dva, pet));
}

std::string_view orizniMezery(std::string_view s) {
  const auto mezera = [](std::int32_t z) {
    return z == ' ' || (z >= '\t' && z <= '\r') || z == 0x85 || z == 0xA0 || z == 0x1680 ||
           (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F || z == 0x205F || z == 0x3000;
  };
  std::size_t zac = 0;
  while (zac < s.size()) {
    std::size_t j = zac;
    // An invalid byte decodes to -1, which is no space, so trimming stops there and keeps it.
    if (!mezera(dalsiZnak(s, j))) break;
    zac = j;
  }
  std::size_t kon = s.size();
  while (kon > zac) {
    std::size_t k = kon - 1;
    while (k > zac && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    std::size_t j = k;
    const std::int32_t z = dalsiZnak(s, j);
    // Stepping back over continuation bytes may pass a stray one. The character found must end
    // exactly at `kon`: in "a", C2 A0, 80 the space ends one byte short, so nothing is cut.
    if (j != kon || !mezera(z)) break;
    kon = k;
  }
  return s.substr(zac, kon - zac);
}

std::string mala(std::string_view s) {
  std::string r(s);
  // Only the bytes of A to Z change, so multi-byte characters stay whole.
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

}  // namespace zaklad
