#include "zaklad/pamet.hpp"

#include <malloc.h>

#include <utility>

#include "zaklad/casovac.hpp"

namespace zaklad {

void vratVolnouPamet() { malloc_trim(0); }

void nastavPametDlouheRelace() {
  constexpr int VelkyBlok = 128 * 1024;  // glibc's own starting value of both limits
  mallopt(M_MMAP_THRESHOLD, VelkyBlok);
  mallopt(M_TRIM_THRESHOLD, VelkyBlok);
  // The roles allocate some tens of thousands of times a second, mostly from each thread's cache.
  mallopt(M_ARENA_MAX, 4);
}

void vracejVolnouPamet(Hodiny& hodiny, Trvani perioda, std::stop_token stop) {
  tikej(hodiny, perioda, std::move(stop), [] {
    vratVolnouPamet();
    return true;
  });
}

}  // namespace zaklad
