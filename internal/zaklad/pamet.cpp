#include "zaklad/pamet.hpp"

#include <malloc.h>

#include <utility>

#include "zaklad/casovac.hpp"

namespace zaklad {

void vratVolnouPamet() { malloc_trim(0); }

void vracejVolnouPamet(Hodiny& hodiny, Trvani perioda, std::stop_token stop) {
  tikej(hodiny, perioda, std::move(stop), [] {
    vratVolnouPamet();
    return true;
  });
}

}  // namespace zaklad
