#include "config/hcl_scanner.h"

#include <optional>

#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '.'; }

std::optional<HclTokenKind> punctuation(char c) {
  switch (c) {
    case '{':
      return HclTokenKind::kLBrace;
    case '}':
      return HclTokenKind::kRBrace;
    case '[':
      return HclTokenKind::kLBracket;
    case ']':
      return HclTokenKind::kRBracket;
    case ',':
      return HclTokenKind::kComma;
    case '=':
      return HclTokenKind::kAssign;
    default:
      return std::nullopt;
  }
}

}  // namespace

HclToken HclScanner::Next() {
  if (!error_.empty()) return HclToken{HclTokenKind::kError, pos_, {}};
  if (!skipSpaceAndComments()) return HclToken{HclTokenKind::kError, pos_, {}};
  if (pos_ == text_.size()) return HclToken{HclTokenKind::kEof, pos_, {}};
  std::size_t start = pos_;
  char c = text_[pos_];
  if (std::optional<HclTokenKind> kind = punctuation(c)) {
    ++pos_;
    return token(*kind, start);
  }
  if (c == '"') return scanString();
  if (c == '<') return scanHeredoc();
  if (isDigit(c) || c == '-') return scanNumber();
  if (isLetter(c)) {
    while (pos_ < text_.size() && isIdentChar(text_[pos_])) ++pos_;
    return token(HclTokenKind::kIdent, start);
  }
  return fail(start, "unexpected character");
}

// Skips white space and "#", "//" and "/* */" comments; false on an unterminated or stray one.
bool HclScanner::skipSpaceAndComments() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (IsSpace(c)) {
      ++pos_;
    } else if (c == '#' || text_.substr(pos_, 2) == "//") {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (text_.substr(pos_, 2) == "/*") {
      std::size_t end = text_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) {
        setError(pos_, "unterminated comment");
        return false;
      }
      pos_ = end + 2;
    } else if (c == '/') {
      {
        setError(pos_, "unexpected character");
        return false;
      }
    } else {
      return true;
    }
  }
  return true;
}

// A string ends at the first '"' outside escapes and ${...}; inside an interpolation quotes
// and line breaks are part of the expression, kept as text.
HclToken HclScanner::scanString() {
  std::size_t start = pos_++;
  int braces = 0;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '"' && braces == 0) {
      ++pos_;
      return token(HclTokenKind::kString, start);
    }
    if (c == '\n' && braces == 0) break;
    if (c == '\\') {
      if (!scanEscape()) return HclToken{HclTokenKind::kError, pos_, {}};
      continue;
    }
    if (c == '$' && text_.substr(pos_, 2) == "${") {
      ++pos_;
      ++braces;
    } else if (c == '{' && braces > 0) {
      ++braces;
    } else if (c == '}' && braces > 0) {
      --braces;
    }
    if (braces > kMaxNestingDepth) return fail(pos_, "interpolation nested too deeply");
    ++pos_;
  }
  return fail(start, "unterminated string");
}

// Checks the escape at pos_ (a backslash) and moves past it.
bool HclScanner::scanEscape() {
  std::size_t start = pos_++;
  if (pos_ == text_.size()) {
    setError(start, "unterminated string");
    return false;
  }
  char c = text_[pos_++];
  std::size_t digits = 0;
  bool (*digit)(char) = IsHexDigit;
  switch (c) {
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '\\':
    case '"':
    case '$':
      return true;
    case 'x':
      digits = 2;
      break;
    case 'u':
      digits = 4;
      break;
    case 'U':
      digits = 8;
      break;
    default:
      if (c < '0' || c > '7') {
        setError(start, "unknown escape sequence");
        return false;
      }
      digits = 2;
      digit = [](char d) { return d >= '0' && d <= '7'; };
  }
  for (std::size_t i = 0; i < digits; ++i, ++pos_) {
    if (pos_ == text_.size() || !digit(text_[pos_])) {
      setError(start, "malformed escape");
      return false;
    }
  }
  return true;
}

// <<ANCHOR or <<-ANCHOR, a line break, then lines up to one that holds only the anchor
// (with <<- it may be indented).
HclToken HclScanner::scanHeredoc() {
  std::size_t start = pos_;
  if (text_.substr(pos_, 2) != "<<") return fail(start, "unexpected character");
  pos_ += 2;
  bool indented = pos_ < text_.size() && text_[pos_] == '-';
  if (indented) ++pos_;
  std::size_t anchor_start = pos_;
  while (pos_ < text_.size() && (isLetter(text_[pos_]) || isDigit(text_[pos_]))) ++pos_;
  std::string_view anchor = text_.substr(anchor_start, pos_ - anchor_start);
  if (anchor.empty()) return fail(start, "heredoc without anchor");
  if (text_.substr(pos_, 2) == "\r\n") ++pos_;
  if (pos_ == text_.size() || text_[pos_] != '\n')
    return fail(start, "heredoc anchor must end its line");
  while (pos_ < text_.size()) {
    std::size_t line = ++pos_;
    std::size_t end = text_.find('\n', line);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view body = text_.substr(line, end - line);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (indented) body.remove_prefix(std::min(body.size(), body.find_first_not_of(" \t")));
    pos_ = end;
    if (body == anchor) return token(HclTokenKind::kHeredoc, start);
  }
  return fail(start, "unterminated heredoc");
}

// -?digits[.digits][(e|E)[+-]digits] or -?0x hexdigits, not run into a following word.
HclToken HclScanner::scanNumber() {
  std::size_t start = pos_;
  auto digits = [this](bool (*digit)(char)) {
    std::size_t from = pos_;
    while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  if (text_[pos_] == '-') ++pos_;
  if (text_.substr(pos_, 2) == "0x" || text_.substr(pos_, 2) == "0X") {
    pos_ += 2;
    if (!digits(IsHexDigit)) return fail(start, "malformed number");
  } else {
    if (!digits(isDigit)) return fail(start, "malformed number");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits(isDigit)) return fail(start, "malformed number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits(isDigit)) return fail(start, "malformed number");
    }
  }
  if (pos_ < text_.size() && isIdentChar(text_[pos_])) return fail(start, "malformed number");
  return token(HclTokenKind::kNumber, start);
}

void HclScanner::setError(std::size_t pos, std::string_view what) {
  error_ = what;
  pos_ = pos;
}

HclToken HclScanner::fail(std::size_t pos, std::string_view what) {
  setError(pos, what);
  return HclToken{HclTokenKind::kError, pos, {}};
}

HclToken HclScanner::token(HclTokenKind kind, std::size_t start) {
  return HclToken{kind, start, text_.substr(start, pos_ - start)};
}

}  // namespace quillet::config
