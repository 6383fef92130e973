// Tests only: clicks on the overlay as the customer's own hand. Every click on a test's X server
// comes through XTEST, which the overlay refuses as the technician's.
#pragma once

#include "ukazatel/nativni.hpp"
#include "ukazatel/prekryv_linux.hpp"

namespace ukazatel::zkouska {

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
