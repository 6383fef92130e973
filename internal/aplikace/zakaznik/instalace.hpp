// Installation, settings and help from the customer's window. The installation for all users is
// sluzba.hpp's installer hook; the other operations of the installed program are the hooks of
// usazeni.hpp.
#pragma once

#include <string>
#include <vector>

namespace aplikace {

struct Aplikace;

// Where the customer finds the installed program, by the two shortcut choices.
std::string kdeHoNajdu(bool plocha, bool nabidka);
// The arguments that hand permanent access over to the installed copy.
std::vector<std::string> argumentyProUsazenou(const Aplikace& a);

}  // namespace aplikace
