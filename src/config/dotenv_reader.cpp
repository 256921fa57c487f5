// dotenv files: every line is blank, a "#" comment, or an assignment
// [export ]KEY=value. A value is bare (up to the line end, where " #" starts a comment),
// single-quoted (taken literally) or double-quoted (backslash escapes); quoted values may
// span lines and must be closed.
#include <string>

#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

bool isKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// Reads one document line by line; pos_ always stands inside text_ or at its end.
class DotenvReader {
 public:
  explicit DotenvReader(std::string_view text) : text_(text) {}

  base::Status Read() {
    while (pos_ < text_.size()) {
      skipBlanks();
      if (atLineEnd()) {
        skipToNextLine();
        continue;
      }
      if (text_[pos_] == '#') {
        skipToNextLine();
        continue;
      }
      if (auto status = readAssignment(); !status.ok()) return status;
    }
    return base::Status::Ok();
  }

 private:
  bool atLineEnd() const { return pos_ == text_.size() || IsLineEnd(text_[pos_]); }
  void skipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  void skipToNextLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (pos_ < text_.size()) ++pos_;
  }
  base::Status error(std::string_view what) const {
    return ReaderError("dotenv", text_, pos_, what);
  }

  // Skips "export" and the blanks after it when a key follows them.
  void skipExportPrefix() {
    std::string_view rest = text_.substr(pos_);
    if (rest.substr(0, 6) != "export" || rest.size() < 7 || !IsBlank(rest[6])) return;
    std::size_t key = 7;
    while (key < rest.size() && IsBlank(rest[key])) ++key;
    if (key < rest.size() && isKeyChar(rest[key])) pos_ += key;
  }

  base::Status readAssignment() {
    skipExportPrefix();
    std::size_t key_start = pos_;
    while (pos_ < text_.size() && isKeyChar(text_[pos_])) ++pos_;
    if (pos_ == key_start) return error("expected KEY=value");
    skipBlanks();
    if (pos_ == text_.size() || text_[pos_] != '=') return error("expected KEY=value");
    ++pos_;
    skipBlanks();
    if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
      if (auto status = readQuoted(text_[pos_]); !status.ok()) return status;
      skipBlanks();
      if (!atLineEnd() && text_[pos_] != '#') return error("unexpected text after quoted value");
    }
    skipToNextLine();
    return base::Status::Ok();
  }

  // Reads a quoted value from its opening quote to just past its closing quote.
  base::Status readQuoted(char quote) {
    std::size_t open = pos_++;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == quote) return base::Status::Ok();
      if (c == '\\' && quote == '"' && pos_ < text_.size()) ++pos_;
    }
    pos_ = open;
    return error("unterminated quoted value");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

base::Status ParseDotenv(std::string_view text) {
  if (auto size = CheckDocumentSize("dotenv", text); !size.ok()) return size;
  return DotenvReader(text).Read();
}

}  // namespace quillet::config
