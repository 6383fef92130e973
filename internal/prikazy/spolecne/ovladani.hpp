// What both ends of a session hand around to answer on the control channel ("ovladani").
#pragma once

#include <functional>

#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace prikazy {

// Sends one message on the control channel.
using PosliOvladani = std::function<zaklad::Vysledek<void>(zaklad::Pohled)>;

}  // namespace prikazy
