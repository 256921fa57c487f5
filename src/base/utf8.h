// UTF-8 one character at a time: decoding the character at the front of a text, and encoding
// a code point. Every reader of UTF-8 in the program goes through DecodeUtf8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::base {

struct Utf8Char {
  char32_t code_point = 0;  // the character; for an invalid byte, the byte's value
  std::size_t width = 1;    // bytes taken from the text
  bool valid = false;       // false: the first byte does not begin a valid sequence
};

// Decodes the character at the front of text. REQUIRES: text is not empty. Overlong forms,
// surrogates, values above U+10FFFF and sequences cut short are invalid and take one byte.
Utf8Char DecodeUtf8(std::string_view text);

// Appends the UTF-8 encoding of code_point. REQUIRES: a valid code point (not a surrogate,
// at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code_point);

// Whether bytes are UTF-16 rather than UTF-8: they begin with a UTF-16 byte-order mark (FF FE
// or FE FF), or their first two bytes are an ASCII character and a NUL in either order, as
// Windows PowerShell 5.1 writes its output and its redirected files.
bool LooksLikeUtf16(std::string_view bytes);

}  // namespace quillet::base
