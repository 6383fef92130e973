// Czech language rules the screens need: upper-casing by the locale's rules, the collation order
// of lists, and case-insensitive search. Texts are UTF-8; invalid sequences count as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace cestina {

// The text upper-cased by Czech rules ("ß" → "SS", "ǆ" → "Ǆ").
std::string velkaPismena(std::string_view text);

// Czech collation ignoring case (accents still count: "c" < "č", "h" < "ch" < "i"):
// negative, zero or positive as a is before, equal to or after b.
int porovnej(std::string_view a, std::string_view b);

// Whether a search for `hledane` finds it in `text`, case folded on both sides; an empty `hledane`
// is found in every text.
bool najde(std::string_view text, std::string_view hledane);

}  // namespace cestina
