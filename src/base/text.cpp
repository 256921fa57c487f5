#include "base/text.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillet::base {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kSmallSharpS = 0xDF;

void appendHex(std::string& out, std::string_view prefix, uint32_t value, int digits) {
  out.append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(HexDigit(value >> shift));
  }
}

// The length of the run of ASCII bytes at the front of text.
size_t asciiRun(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  size_t n = 0;
  for (uint64_t word; n + 8 <= text.size(); n += 8) {
    std::memcpy(&word, text.data() + n, 8);
    if (word & kHighBits) break;
  }
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
}

// ASCII characters that quoting copies as they are between the given quotes.
bool isPlainAscii(char c, char quote) { return c >= 0x20 && c < 0x7F && c != quote && c != '\\'; }

bool isPrintable(char32_t cp) {
  utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cp == ' ' || (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO);
}

void appendAsciiEscape(std::string& out, unsigned char c) {
  // Characters with a one-letter escape, and their letters at the same positions. Only the
  // quote that encloses the text reaches here.
  constexpr std::string_view kEscaped = "\"'\\\a\b\f\n\r\t\v";
  constexpr std::string_view kLetters = "\"'\\abfnrtv";
  size_t at = kEscaped.find(static_cast<char>(c));
  if (at != std::string_view::npos) {
    out.push_back('\\');
    out.push_back(kLetters[at]);
  } else if (c < 0x20) {
    appendHex(out, "\\x", c, 2);
  } else {
    appendHex(out, "\\u", c, 4);  // DEL, the one non-printable character above 0x1F
  }
}

// Appends the quoted form of the character at the front of text, which is not plain ASCII.
// Returns the number of bytes consumed.
size_t appendEscapedChar(std::string& out, std::string_view text) {
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) {
    appendAsciiEscape(out, first);
    return 1;
  }
  Utf8Char c = DecodeUtf8(text);
  if (!c.valid) {
    appendHex(out, "\\x", first, 2);
  } else if (isPrintable(c.code_point)) {
    out.append(text.substr(0, c.width));
  } else if (c.code_point > 0xFFFF) {
    appendHex(out, "\\U", c.code_point, 8);
  } else {
    appendHex(out, "\\u", c.code_point, 4);
  }
  return c.width;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// A word that QuoteWords cannot put in back quotes.
bool needsDoubleQuotes(std::string_view word) {
  while (!word.empty()) {
    Utf8Char c = DecodeUtf8(word);
    if (!c.valid || c.code_point == U'`' || isControl(c.code_point)) {
      return true;
    }
    word.remove_prefix(c.width);
  }
  return false;
}

// The simple title-case mapping of the Unicode character data. utf8proc maps the small sharp s
// to the capital sharp s U+1E9E on purpose; the character data gives it no mapping.
char32_t titleOf(char32_t cp) {
  if (cp == kSmallSharpS) return cp;
  return static_cast<char32_t>(utf8proc_totitle(static_cast<utf8proc_int32_t>(cp)));
}

bool isWordSeparator(char32_t cp) {
  if (cp < 0x80) {
    bool word_char = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                     (cp >= '0' && cp <= '9') || cp == '_';
    return !word_char;
  }
  // Unicode white space outside ASCII: the Z categories and NEXT LINE (a control character).
  utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cp == 0x85 || cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL ||
         cat == UTF8PROC_CATEGORY_ZP;
}

}  // namespace

void AppendLower(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t run = asciiRun(text.substr(i));
    if (run > 0) {
      size_t at = out.size();
      out.append(text.substr(i, run));
      for (char* p = out.data() + at; p != out.data() + out.size(); ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
      }
      i += run;
      continue;
    }
    Utf8Char c = DecodeUtf8(text.substr(i));
    if (c.valid) {
      AppendUtf8(out, static_cast<char32_t>(
                          utf8proc_tolower(static_cast<utf8proc_int32_t>(c.code_point))));
    } else {
      out.push_back(text[i]);
    }
    i += c.width;
  }
}

std::string ToLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendLower(out, text);
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size() && isPlainAscii(text[run], '"')) ++run;
    out.append(text.substr(i, run - i));
    i = run;
    if (i < text.size()) i += appendEscapedChar(out, text.substr(i));
  }
  out.push_back('"');
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

bool QuotedAsIs(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (isPlainAscii(text[i], '"')) {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) return false;
    Utf8Char c = DecodeUtf8(text.substr(i));
    if (!c.valid || !isPrintable(c.code_point)) return false;
    i += c.width;
  }
  return true;
}

std::string QuoteChar(std::string_view text) {
  std::string out = "'";
  if (!text.empty()) {
    if (isPlainAscii(text[0], '\'')) {
      out.push_back(text[0]);
    } else {
      appendEscapedChar(out, text);
    }
  }
  out.push_back('\'');
  return out;
}

std::string QuoteWords(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    if (needsDoubleQuotes(words[i])) {
      AppendQuoted(out, words[i]);
    } else {
      out += "`" + words[i] + "`";
    }
  }
  out.push_back(']');
  return out;
}

void AppendEscapedControls(std::string& out, std::string_view text, Tabs tabs) {
  const bool keep_tab = tabs == Tabs::kKeep;
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    for (; run < text.size(); ++run) {
      unsigned char c = static_cast<unsigned char>(text[run]);
      if ((c < 0x20 && !(keep_tab && c == '\t')) || c >= 0x7F) break;
    }
    out.append(text.substr(i, run - i));
    i = run;
    if (i == text.size()) break;
    unsigned char first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) {
      appendAsciiEscape(out, first);
      ++i;
      continue;
    }
    Utf8Char c = DecodeUtf8(text.substr(i));
    if (c.valid && isControl(c.code_point)) {
      appendHex(out, "\\u", c.code_point, 4);
    } else if (!c.valid && first <= 0x9F) {
      appendHex(out, "\\x", first, 2);
    } else {
      out.append(text.substr(i, c.width));
    }
    i += c.width;
  }
}

std::string EscapeControls(std::string_view text, Tabs tabs) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedControls(out, text, tabs);
  return out;
}

bool HasControlCharacter(std::string_view text) {
  while (!text.empty()) {
    Utf8Char c = DecodeUtf8(text);
    if (c.valid ? isControl(c.code_point) : static_cast<unsigned char>(text[0]) <= 0x9F) {
      return true;
    }
    text.remove_prefix(c.width);
  }
  return false;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t run = asciiRun(text.substr(i));
    i += run;
    if (i == text.size()) break;
    Utf8Char c = DecodeUtf8(text.substr(i));
    if (!c.valid) return false;
    i += c.width;
  }
  return true;
}

std::string TitleCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool starts_word = true;
  size_t i = 0;
  while (i < text.size()) {
    Utf8Char c = DecodeUtf8(text.substr(i));
    char32_t cp = c.valid ? c.code_point : kReplacementChar;
    AppendUtf8(out, starts_word ? titleOf(cp) : cp);
    starts_word = isWordSeparator(cp);
    i += c.width;
  }
  return out;
}

}  // namespace quillet::base
