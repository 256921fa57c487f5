// Small UTF-8 helpers for the command-line texts: decoding one character at a time and
// Unicode lower-casing. Bytes that do not start a valid sequence are taken one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::cli {

struct Utf8Char {
  char32_t code_point = 0;  // the character; for an invalid byte, the byte's value
  std::size_t width = 1;    // bytes taken from the text
  bool valid = false;       // false: the first byte does not begin a valid sequence
};

// Decodes the character at the start of `text`, which must not be empty. Overlong forms,
// surrogates and values above U+10FFFF are invalid and yield width 1.
Utf8Char DecodeUtf8(std::string_view text);

// Appends the UTF-8 encoding of a valid code point.
void AppendUtf8(std::string& out, char32_t code_point);

// The text with every valid character replaced by its simple lower-case mapping;
// invalid bytes stay as they are.
std::string LowerCase(std::string_view text);

}  // namespace quillet::cli
