// Tokens of HCL version 1 (the HashiCorp Configuration Language): the scanner skips
// white space and comments and checks each literal as it reads it, so the parser sees
// only well-formed strings, heredocs and numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::config {

enum class HclTokenKind {
  kIdent,    // a bare word; "true" and "false" are booleans
  kNumber,   // decimal, hexadecimal or floating point, possibly negative
  kString,   // a double-quoted string, escapes and ${...} interpolations included
  kHeredoc,  // <<ANCHOR or <<-ANCHOR up to the line holding only the anchor
  kLBrace,
  kRBrace,
  kLBracket,
  kRBracket,
  kComma,
  kAssign,
  kEof,
  kError,  // the scanner's error() says what is wrong
};

struct HclToken {
  HclTokenKind kind = HclTokenKind::kEof;
  std::size_t pos = 0;    // offset of the token's first byte
  std::string_view text;  // the token's bytes
};

class HclScanner {
 public:
  explicit HclScanner(std::string_view text) : text_(text) {}

  // The next token; kEof at the end, and kError (forever after) on malformed input, with
  // pos where the fault was found.
  HclToken Next();
  // What is wrong when Next() gave kError.
  const std::string& error() const { return error_; }

 private:
  bool skipSpaceAndComments();
  HclToken scanString();
  HclToken scanHeredoc();
  HclToken scanNumber();
  bool scanEscape();
  void setError(std::size_t pos, std::string_view what);
  HclToken fail(std::size_t pos, std::string_view what);
  HclToken token(HclTokenKind kind, std::size_t start);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace quillet::config
