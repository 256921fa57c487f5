// Java-style properties. A logical line is a natural line plus every following line joined
// to it by an odd number of backslashes at its end; keys and values may hold escapes, of
// which only \uXXXX can be malformed.
#include <string>

#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

// White space between and inside entries; properties count the form feed too.
bool isWhiteSpace(char c) { return IsBlank(c) || c == '\f'; }

// Skips one line terminator (\n, \r or \r\n) at pos.
std::size_t skipLineEnd(std::string_view text, std::size_t pos) {
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

// Reads the logical line starting at pos (after its leading blanks) into line and returns
// the position after it. Continuation lines lose their leading blanks.
std::size_t readLogicalLine(std::string_view text, std::size_t pos, std::string& line) {
  line.clear();
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    std::size_t backslashes = 0;
    while (backslashes < end - pos && text[end - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0 || end == text.size()) {
      line.append(text.substr(pos, end - pos));
      return skipLineEnd(text, end);
    }
    line.append(text.substr(pos, end - pos - 1));
    pos = skipLineEnd(text, end);
    while (pos < text.size() && isWhiteSpace(text[pos])) ++pos;
  }
  return pos;
}

// Checks the escapes of a logical line: "\u" must be followed by four hex digits.
bool escapesValid(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') continue;
    ++i;
    if (i < line.size() && line[i] == 'u') {
      if (line.size() - i < 5) return false;
      for (std::size_t k = 1; k <= 4; ++k) {
        if (!IsHexDigit(line[i + k])) return false;
      }
      i += 4;
    }
  }
  return true;
}

}  // namespace

base::Status ParseProperties(std::string_view text) {
  if (auto size = CheckDocumentSize("properties", text); !size.ok()) return size;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isWhiteSpace(text[pos])) ++pos;
    if (pos == text.size()) break;
    if (IsLineEnd(text[pos])) {
      pos = skipLineEnd(text, pos);
      continue;
    }
    if (text[pos] == '#' || text[pos] == '!') {
      while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
      continue;
    }
    std::size_t start = pos;
    pos = readLogicalLine(text, pos, line);
    if (!escapesValid(line))
      return ReaderError("properties", text, start, "malformed \\uxxxx escape");
  }
  return base::Status::Ok();
}

}  // namespace quillet::config
