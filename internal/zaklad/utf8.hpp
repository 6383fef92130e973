// UTF-8 validation and cutting texts to byte limits without splitting characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zaklad {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool platneUtf8(std::string_view s);

// The longest prefix of at most `max` bytes that is valid UTF-8 (for valid input:
// the cut falls on a character boundary).
std::string_view orizniPlatne(std::string_view s, std::size_t max);

// Cut at the largest index <= max that is not a continuation byte (0x80..0xBF),
// without judging the rest of the text.
std::string_view orizniNaHraniciZnaku(std::string_view s, std::size_t max);

// Decodes one character at s[i]; returns the code point and advances i, or
// returns -1 (and advances by one byte) on an invalid sequence.
std::int32_t dalsiZnak(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of a code point (invalid ones become U+FFFD).
void pridejZnak(std::string& cil, char32_t znak);

// Number of characters (invalid bytes count one each).
std::size_t pocetZnaku(std::string_view s);

// Copies whole characters of s into cil while they take at most `jednotek` UTF-16 units (a
// character above U+FFFF takes two, so a surrogate pair is never split); an invalid byte becomes
// U+FFFD, so the copy is valid UTF-8. cil must hold 3 * jednotek bytes. Returns the bytes written.
std::size_t kopirujJednotky(std::string_view s, std::size_t jednotek, char* cil);

// Number of UTF-16 units of a text (an invalid byte counts one, as its U+FFFD).
std::size_t jednotkyUtf16(std::string_view s);

// The text as UTF-16 (an invalid byte becomes U+FFFD).
std::u16string naUtf16(std::string_view s);

}  // namespace zaklad
