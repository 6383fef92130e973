// Invitation codes: finding one in whatever the customer pasted (the bare code, a whole invitation
// link, a sentence around it), and the one check every code passes before it is used.
#pragma once

#include <string>
#include <string_view>

namespace kod {

// How long an invitation code is and what it is made of: the digits 2 to 9 and the lower-case
// letters without "i", "l" and "o" (none of them can be misread for another).
inline constexpr int DelkaPozvanky = 8;
inline constexpr std::string_view AbecedaPozvanky = "23456789abcdefghjkmnpqrstuvwxyz";

// The code found in `text`, in lower case, or the empty text. A code is a run of exactly `delka`
// ASCII letters and digits, all from `abeceda`, that is not a forbidden word and not the first part
// of a dotted name or a name with a port ("abcdefgh.cz", "abcdefgh:80"). After the last
// "pozvanka" the first such run wins (the code of a link), else the first one in the text.
std::string VytahniKod(std::string_view text, int delka, std::string_view abeceda);

// The code of the invitation-code boxes (length and alphabet above), or the empty text.
std::string VytahniKodPozvanky(std::string_view text);

// An invitation code as links, download names and the portal carry it: white space, then runs of
// "-", "_" and "." removed at both ends, then lower case (never validates); valid with 8 to 64
// characters, each a-z or 0-9.
std::string UklidKodPozvanky(std::string_view kod);
bool JePlatnyKodPozvanky(std::string_view kod);
// The valid code of a link "vorlanex://pozvanka/<code>" (scheme and path in any case), or empty.
// The one rule for a link: a second start hands over only a link that has one.
std::string KodZOdkazu(std::string_view odkaz);

}  // namespace kod
