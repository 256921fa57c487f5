#include "cli/quote.h"

#include <utf8proc.h>

#include "cli/utf8.h"

namespace quillet::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";
// Controls written as a backslash and a letter, and their letters.
constexpr std::string_view kShortEscaped = "\a\b\f\n\r\t\v";
constexpr std::string_view kShortEscapes = "abfnrtv";

bool isPrintable(char32_t cp) {
  if (cp == U' ') return true;
  if (cp > 0x10FFFF) return false;
  auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

void appendHex(std::string& out, const char* prefix, char32_t value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xF]);
}

// Appends one character of `text` (escaped for the given quote) and returns its width.
std::size_t appendQuotedChar(std::string& out, std::string_view text, char quote) {
  Utf8Char c = DecodeUtf8(text);
  if (!c.valid) {
    appendHex(out, "\\x", c.code_point, 2);
    return 1;
  }
  char32_t cp = c.code_point;
  if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(cp));
  } else if (isPrintable(cp)) {
    out.append(text.substr(0, c.width));
  } else {
    std::size_t control = cp < 0x20 ? kShortEscaped.find(static_cast<char>(cp)) : std::string::npos;
    if (control != std::string::npos) {
      out.push_back('\\');
      out.push_back(kShortEscapes[control]);
    } else if (cp < 0x20) {
      appendHex(out, "\\x", cp, 2);
    } else if (cp < 0x10000) {
      appendHex(out, "\\u", cp, 4);
    } else {
      appendHex(out, "\\U", cp, 8);
    }
  }
  return c.width;
}

bool needsDoubleQuotes(std::string_view word) {
  while (!word.empty()) {
    Utf8Char c = DecodeUtf8(word);
    if (!c.valid || c.code_point == U'`' || c.code_point < 0x20 ||
        (c.code_point >= 0x7F && c.code_point <= 0x9F)) {
      return true;
    }
    word.remove_prefix(c.width);
  }
  return false;
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) text.remove_prefix(appendQuotedChar(out, text, '"'));
  out.push_back('"');
  return out;
}

std::string QuoteLetter(std::string_view letter) {
  std::string out = "'";
  if (!letter.empty()) appendQuotedChar(out, letter, '\'');
  out.push_back('\'');
  return out;
}

std::string QuoteWords(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    if (needsDoubleQuotes(words[i])) {
      out += QuoteText(words[i]);
    } else {
      out += "`" + words[i] + "`";
    }
  }
  out.push_back(']');
  return out;
}

}  // namespace quillet::cli
