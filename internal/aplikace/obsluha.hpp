// The window's callback table, every field wired to its side's handler (the sides' obsluhy.hpp).
#pragma once

#include <memory>

#include "okno/most/obsluha.hpp"

namespace aplikace {

struct Aplikace;

okno::Obsluha naplnObsluhu(std::shared_ptr<Aplikace> a);

}  // namespace aplikace
