// The window's callback table, every field wired to its handler in obsluhy.hpp.
#pragma once

#include <memory>

#include "aplikace/aplikace.hpp"
#include "okno/most/obsluha.hpp"

namespace aplikace {

okno::Obsluha naplnObsluhu(std::shared_ptr<Aplikace> a);

}  // namespace aplikace
