// The two halves of the Linux keep-awake, each on its own (the keep-awake task and tests use them).
#pragma once

#include <memory>
#include <string_view>

#include "x11/spojeni.hpp"
#include "zaklad/chyba.hpp"

namespace bdeni {

// A logind inhibitor for "sleep:idle"; held while the returned descriptor is open.
zaklad::Vysledek<int> zablokujUspani(std::string_view duvod);
// The X screen saver and DPMS suspended on $DISPLAY while the connection lives.
zaklad::Vysledek<std::unique_ptr<x11::Spojeni>> potlacSetric();
// Lifts the suspension of a connection from potlacSetric.
void pustSetric(x11::Spojeni& s);

}  // namespace bdeni
