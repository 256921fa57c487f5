// HCL version 1 documents. The grammar read here:
//   body   := { item [","] }
//   item   := key "=" value | key { key } object
//   key    := identifier | string
//   value  := number | string | heredoc | "true" | "false" | object | list
//   object := "{" body "}"
//   list   := "[" [ value { "," value } [","] ] "]"
// Objects and lists count towards kMaxNestingDepth.
#include <string>

#include "config/hcl_scanner.h"
#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

using Kind = HclTokenKind;

class HclParser {
 public:
  explicit HclParser(std::string_view text) : text_(text), scanner_(text) { advance(); }

  base::Status Parse() {
    if (!body(0)) return status_;
    if (token_.kind != Kind::kEof) return error("unexpected token");
    return base::Status::Ok();
  }

 private:
  void advance() { token_ = scanner_.Next(); }

  // Records the first error; returns false so callers can return it directly.
  bool fail(std::string_view what) {
    if (status_.ok()) {
      status_ = token_.kind == Kind::kError ? error(scanner_.error()) : error(what);
    }
    return false;
  }
  base::Status error(std::string_view what) const {
    return ReaderError("hcl", text_, token_.pos, what);
  }

  bool isKey() const { return token_.kind == Kind::kIdent || token_.kind == Kind::kString; }

  // Items up to "}" or the end of the document; the caller checks which one ends it.
  bool body(int depth) {
    while (token_.kind != Kind::kRBrace && token_.kind != Kind::kEof) {
      if (!item(depth)) return false;
      if (token_.kind == Kind::kComma) advance();
    }
    return true;
  }

  bool item(int depth) {
    if (!isKey()) return fail("expected a key");
    int keys = 0;
    while (isKey()) {
      ++keys;
      advance();
    }
    if (token_.kind == Kind::kLBrace) return object(depth);
    if (token_.kind != Kind::kAssign) return fail("expected \"=\" or \"{\"");
    if (keys > 1) return fail("only a block takes labels");
    advance();
    return value(depth);
  }

  bool value(int depth) {
    switch (token_.kind) {
      case Kind::kNumber:
      case Kind::kString:
      case Kind::kHeredoc:
        advance();
        return true;
      case Kind::kIdent:
        if (token_.text != "true" && token_.text != "false") return fail("unknown value");
        advance();
        return true;
      case Kind::kLBrace:
        return object(depth);
      case Kind::kLBracket:
        return list(depth);
      default:
        return fail("expected a value");
    }
  }

  bool object(int depth) {
    if (depth + 1 > kMaxNestingDepth) return fail("nested too deeply");
    advance();
    if (!body(depth + 1)) return false;
    if (token_.kind != Kind::kRBrace) return fail("unterminated object");
    advance();
    return true;
  }

  bool list(int depth) {
    if (depth + 1 > kMaxNestingDepth) return fail("nested too deeply");
    advance();
    while (token_.kind != Kind::kRBracket) {
      if (token_.kind == Kind::kEof) return fail("unterminated list");
      if (!value(depth + 1)) return false;
      if (token_.kind == Kind::kComma) {
        advance();
      } else if (token_.kind != Kind::kRBracket) {
        return fail("expected \",\" or \"]\"");
      }
    }
    advance();
    return true;
  }

  std::string_view text_;
  HclScanner scanner_;
  HclToken token_;
  base::Status status_;
};

}  // namespace

base::Status ParseHcl(std::string_view text) {
  if (auto size = CheckDocumentSize("hcl", text); !size.ok()) return size;
  return HclParser(text).Parse();
}

}  // namespace quillet::config
