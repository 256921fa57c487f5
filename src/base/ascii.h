// ASCII-only text helpers for protocol texts (header names, URL schemes, setting names and
// values): letter case and surrounding blanks. Bytes outside ASCII are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace quillet::base {

// The characters C's isspace accepts: space, \t, \n, \v, \f and \r.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// The text with A-Z mapped to a-z (AsciiLower) or a-z to A-Z (AsciiUpper).
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// Whether HexDigit writes the digits ten to fifteen as a-f or as A-F.
enum class HexCase { kLower, kUpper };

// The hexadecimal digit for the low four bits of `value`.
char HexDigit(unsigned value, HexCase letters = HexCase::kLower);

// Appends the two hexadecimal digits of `byte`, the high one first.
void AppendHexByte(std::string& out, unsigned char byte, HexCase letters = HexCase::kLower);

// Whether the texts are equal when ASCII letter case is ignored.
// The value of a hexadecimal digit (either letter case), or -1 for any other character.
int HexValue(char c);

// Decodes %XX sequences; a '%' that starts no valid sequence stays as it is.
std::string PercentDecode(std::string_view text);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text without the leading and trailing characters that are in `blanks`.
std::string_view TrimAscii(std::string_view text, std::string_view blanks = kAsciiSpace);

}  // namespace quillet::base
