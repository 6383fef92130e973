// The recording question's lines on any line a peer process writes: what a parser accepts, written
// again by our own builder, is read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prikazy/pokyny/souhlas.hpp"
#include "vyber.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view radek(reinterpret_cast<const char*>(data), size);
  if (auto d = prikazy::RozeberDotazNahravani(radek)) {
    auto znovu = prikazy::RozeberDotazNahravani(prikazy::RadekDotazuNahravani(d->Id, d->Technik));
    vyber::over(znovu && znovu->Id == d->Id);
  }
  if (auto z = prikazy::RozeberZruseniDotazuNahravani(radek)) {
    vyber::over(prikazy::RozeberZruseniDotazuNahravani(prikazy::RadekZruseniDotazuNahravani(*z)) == z);
  }
  if (auto o = prikazy::RozeberOdpovedNahravani(radek)) {
    auto znovu = prikazy::RozeberOdpovedNahravani(prikazy::OdpovedNaDotazNahravani(o->Id, o->Ano));
    vyber::over(znovu && znovu->Id == o->Id && znovu->Ano == o->Ano);
  }
  return 0;
}
