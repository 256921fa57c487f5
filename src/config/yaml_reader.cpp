// YAML through yaml-cpp's event parser, which neither builds a tree nor expands aliases.
// yaml-cpp reports errors by exception; they are caught here and none leaves this file. Its
// parser refuses nesting deeper than its own depth guard. Two checks are added on top: each
// document must be a mapping or empty, and every quoted scalar must be closed (yaml-cpp ends
// an unclosed one silently at a less indented line or at the end of the text). Reading stops
// at the first fault.
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <exception>
#include <sstream>
#include <string>

#include "base/text.h"
#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

// Position of the scalar's first byte after its tag and anchor properties (and the space
// and comments that may follow them).
std::size_t skipProperties(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '!' || c == '&') {
      while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    } else if (IsSpace(c)) {
      ++pos;
    } else if (c == '#') {
      while (pos < text.size() && text[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
  return pos;
}

// Whether the quoted scalar opening at pos has its closing quote.
bool quoteClosed(std::string_view text, std::size_t pos) {
  char quote = text[pos];
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (quote == '"' && text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      if (quote == '"' || i + 1 == text.size() || text[i + 1] != '\'') return true;
      ++i;  // '' is an escaped single quote
    }
  }
  return false;
}

class Checker : public YAML::EventHandler {
 public:
  explicit Checker(std::string_view text) : text_(text) {}

  // The first fault found outside yaml-cpp's own checks; Ok when none.
  const base::Status& status() const { return status_; }

  // yaml-cpp 0.7 meets a stray "," outside flow collections with empty documents that all
  // start at the same place, without end; a document that does not move on is refused.
  void OnDocumentStart(const YAML::Mark& mark) override {
    if (mark.pos <= last_document_) fail(ReaderError("yaml", text_, 0, "stray content"));
    last_document_ = mark.pos;
    depth_ = 0;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { node(mark, false); }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t,
                const std::string&) override {
    node(mark, false);
    if (tag == "?" || mark.pos < 0) return;  // a plain scalar has no quotes
    std::size_t start = skipProperties(text_, static_cast<std::size_t>(mark.pos));
    if (start < text_.size() && (text_[start] == '"' || text_[start] == '\'') &&
        !quoteClosed(text_, start)) {
      fail(ReaderError("yaml", text_, start, "unterminated quoted scalar"));
    }
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    node(mark, false);
    ++depth_;
  }
  void OnSequenceEnd() override { --depth_; }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    node(mark, true);
    ++depth_;
  }
  void OnMapEnd() override { --depth_; }

 private:
  // A node at the top of a document must be a mapping.
  void node(const YAML::Mark& mark, bool is_map) {
    if (depth_ == 0 && !is_map) {
      fail(ReaderError("yaml", text_, mark.pos < 0 ? 0 : static_cast<std::size_t>(mark.pos),
                       "a document is not a mapping"));
    }
  }
  void fail(base::Status status) {
    if (status_.ok()) status_ = std::move(status);
  }

  std::string_view text_;
  int depth_ = 0;
  int last_document_ = -1;
  base::Status status_;
};

}  // namespace

base::Status ParseYaml(std::string_view text) {
  if (auto size = CheckDocumentSize("yaml", text); !size.ok()) return size;
  Checker checker(text);
  try {
    std::istringstream stream{std::string(text)};
    YAML::Parser parser(stream);
    while (parser.HandleNextDocument(checker) && checker.status().ok()) {
    }
  } catch (const YAML::Exception& error) {
    return base::Status::Error("yaml: line " + std::to_string(error.mark.line + 1) + ": " +
                               base::EscapeControls(error.msg));
  } catch (const std::exception& error) {
    return base::Status::Error(std::string("yaml: ") + base::EscapeControls(error.what()));
  }
  return checker.status();
}

}  // namespace quillet::config
