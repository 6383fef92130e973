// Text helpers: Go-style "%q" quoting, widths counting characters, Czech counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zaklad {

// Outside text (from the peer, the portal, a file) never goes into a log line as it is: a name
// goes in with uvozovky, a free text (a message, a reason) with bezRidicich. Neither lets it break
// the line, forge another or turn the text around (bidi controls).

// Go's %q: double quotes, escapes for control characters, bidi controls, quotes, backslashes
// and invalid bytes; printable non-ASCII characters stay as they are.
std::string uvozovky(std::string_view s);
// The same escapes without the quotes around (and so with a double quote left as it is).
std::string bezRidicich(std::string_view s);

// Pads to `sirka` characters (not bytes): "%-10s" / "%10s" with a character count.
std::string vlevo(std::string_view s, std::size_t sirka);
std::string vpravo(std::string_view s, std::size_t sirka);

// Czech plural: 1 → jeden, 2..4 → dva, else (0, 5+, negatives as their absolute) → pet.
std::string_view tvar(std::int64_t n, std::string_view jeden, std::string_view dva, std::string_view pet);
// "%d " + the form: pocet(3, "soubor", "soubory", "souborů") = "3 soubory".
std::string pocet(std::int64_t n, std::string_view jeden, std::string_view dva, std::string_view pet);

// "true" / "false" (%t).
inline std::string_view pravda(bool b) { return b ? "true" : "false"; }

// Leading and trailing white space removed (ASCII and Unicode spaces as Go's TrimSpace).
std::string_view orizniMezery(std::string_view s);

// Lower-case ASCII letters.
std::string mala(std::string_view s);

}  // namespace zaklad
