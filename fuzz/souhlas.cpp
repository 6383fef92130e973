// The lines between a parent process and its transmitter child, on any line one of them writes: the
// recording question's lines and the instruction lines (rights, end, colleagues). What a parser
// accepts, written again by our own builder, is read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/pokyny/souhlas.hpp"
#include "vyber.hpp"

using vyber::over;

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
  if (auto d = prikazy::RozeberPokynKonce(radek)) {
    over(*d == "pristup" || *d == "technik" || *d == "zakaznik");
    const std::string znovu = *d == "pristup" ? prikazy::PokynKonecPristup() : prikazy::PokynKonce(*d);
    over(prikazy::RozeberPokynKonce(znovu) == d);
  }
  if (auto n = prikazy::RozeberPokynKolegove(radek)) {
    over(*n >= 0);
    over(prikazy::RozeberPokynKolegove(prikazy::PokynKolegove(*n)) == n);
  }
  if (auto p = prikazy::RozeberPokynPrava(radek)) {
    auto znovu = prikazy::RozeberPokynPrava(prikazy::PokynPrava(p->Pravo, p->Hodnota));
    over(znovu && znovu->Pravo == p->Pravo && znovu->Hodnota == p->Hodnota);
  }
  return 0;
}
