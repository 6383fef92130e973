// The file-pane listing parser: a listing from the remote peer, any bytes. Whatever it holds, the
// parsed listing stays within its row and memory limits, every text is valid UTF-8 within its
// field's units, and a name on disk is no longer than a file system's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vyber.hpp"
#include "okno/stav/soubory.hpp"
#include "zaklad/utf8.hpp"

namespace {

void over(const okno::VypisPanelu& v, std::size_t rozpocet) {
  using vyber::over;
  over(v.pocet() <= static_cast<std::size_t>(okno::MaxRadkuVypisu));
  over(v.pamet() <= rozpocet);
  for (std::size_t i = 0; i < v.pocet(); ++i) {
    const std::string_view texty[] = {v.jmeno(i), v.velikost(i), v.datum(i)};
    const std::size_t meze[] = {255, 15, 23};
    for (int k = 0; k < 3; ++k) {
      over(zaklad::platneUtf8(texty[k]));
      over(zaklad::jednotkyUtf16(texty[k]) <= meze[k]);
    }
    over(!(v.radek(i).slozka && v.jmeno(i) == ".."));
    over(v.jmenoNaDisku(i).size() <= 3 * 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A small budget too, so that inputs of fuzzer size reach the cut.
  constexpr std::size_t Male = 4096;
  over(okno::VypisPanelu::rozeber(text, Male), Male);
  over(okno::VypisPanelu::rozeber(text), okno::MaxPametVypisu);
  return 0;
}
