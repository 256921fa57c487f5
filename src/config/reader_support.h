// Helpers shared by the format readers: the size check, error texts that name the format and
// the line where reading stopped, and the ASCII character classes the readers share.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace quillet::config {

// Blank: space or tab. Line end: line feed or carriage return. Space: either of them.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
constexpr bool IsSpace(char c) { return IsBlank(c) || IsLineEnd(c); }
constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An error when the document is larger than kMaxDocumentBytes; Ok otherwise.
base::Status CheckDocumentSize(std::string_view format, std::string_view text);

// "<format>: line <n>: <what>", where n is the 1-based line of byte offset pos in text.
base::Status ReaderError(std::string_view format, std::string_view text, std::size_t pos,
                         std::string_view what);

}  // namespace quillet::config
