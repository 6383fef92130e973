// Tests only: the overlay's windows, and clicks on it as the customer's own hand. Every click on
// a test's X server comes through XTEST, which the overlay refuses as the technician's.
#pragma once

#include <vector>

#include "ukazatel/nativni.hpp"
#include "ukazatel/prekryv_linux.hpp"

namespace ukazatel::zkouska {

// The windows as the overlay thread has them now (0 = none).
struct Okna {
  unsigned long hostitel = 0, panel = 0, tlacitko = 0, dotaz = 0;
  std::vector<unsigned long> zavoje;
};

}  // namespace ukazatel::zkouska

namespace ukazatel::prekryv {

struct PruhledPrekryvu {
  static zkouska::Okna okna(const Prekryv& p) {
    zkouska::Okna o{p.host_, p.panel_, p.tlacitko_, p.dotaz_, {}};
    o.zavoje.assign(p.zavoje_.begin(), p.zavoje_.end());
    return o;
  }
};

}  // namespace ukazatel::prekryv

namespace ukazatel::zkouska {

inline Okna okna() {
  return prekryv::naVlakne<Okna>([](prekryv::Prekryv& p) { return prekryv::PruhledPrekryvu::okna(p); })
      .value_or(Okna{});
}

enum class Cil { Tlacitko, Dotaz };

// A left-button release at (x, y) of the window, handled as the overlay handles a real one whose
// source was (or was not) injected input. Returns when the overlay thread has handled it.
inline void klikni(Cil cil, int x, int y, bool vstrknuty) {
  prekryv::naVlakne<bool>([=](prekryv::Prekryv& p) {
    if (cil == Cil::Tlacitko) p.klikNaTlacitko(vstrknuty);
    else p.klikDoDotazu(x, y, vstrknuty);
    return true;
  });
}

}  // namespace ukazatel::zkouska
