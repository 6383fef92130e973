#include "prenos/zpravy_soubory.hpp"

#include <algorithm>

#include "zaklad/utf8.hpp"

namespace prenos {

namespace {

bool maTag(zaklad::Pohled z, char a, char b) {
  return z.size() >= 2 && z[0] == static_cast<std::uint8_t>(a) && z[1] == static_cast<std::uint8_t>(b);
}

}  // namespace

zaklad::Bajty ZabalRizeni(std::uint8_t kod) { return {'F', 'Y', kod}; }

std::optional<std::uint8_t> RozbalRizeni(zaklad::Pohled z) {
  if (z.size() != 3 || !maTag(z, 'F', 'Y') || (z[2] != RizeniZrusit && z[2] != RizeniPozastavit)) {
    return std::nullopt;
  }
  return z[2];
}

zaklad::Bajty ZabalSelhani(std::string_view text) {
  text = zaklad::orizniNaHraniciZnaku(text, NejdelsiSelhani);
  // Sized at once: growing the two-byte tag makes GCC 12's optimiser warn of a bogus overrun.
  zaklad::Bajty b(2 + text.size());
  b[0] = 'F';
  b[1] = 'X';
  std::copy(text.begin(), text.end(), b.begin() + 2);
  return b;
}

std::optional<std::string> RozbalSelhani(zaklad::Pohled z) {
  if (!maTag(z, 'F', 'X')) return std::nullopt;
  std::string text(z.begin() + 2, z.end());
  if (!zaklad::platneUtf8(text)) return std::nullopt;
  return text;
}

}  // namespace prenos
