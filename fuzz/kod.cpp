// The invitation-code reader on any pasted text: whatever it finds is a valid code, and reading that
// code again gives it back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vyber.hpp"
#include "kod/kod.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string kod = kod::VytahniKodPozvanky(text);
  if (!kod.empty()) {
    vyber::over(kod.size() == static_cast<std::size_t>(kod::DelkaPozvanky));
    vyber::over(kod.find_first_not_of(kod::AbecedaPozvanky) == std::string::npos);
    vyber::over(kod::JePlatnyKodPozvanky(kod));
    vyber::over(kod::VytahniKodPozvanky(kod) == kod);
  }
  return 0;
}
