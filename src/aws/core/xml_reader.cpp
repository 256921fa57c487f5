#include "aws/core/xml_reader.h"

#include <charconv>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillet::aws {
namespace {

Error xmlError(std::string message) {
  return Error{.code = "SerializationError", .message = std::move(message)};
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar(char c) {
  return !isBlank(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  base::Result<XmlElement, Error> Document() {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    if (auto status = skipMisc(); !status.ok()) return status.error();
    if (!at("<")) return error("no root element");
    XmlElement root;
    if (auto status = element(root, 1); !status.ok()) return status.error();
    if (auto status = skipMisc(); !status.ok()) return status.error();
    if (pos_ != text_.size()) return error("content after the root element");
    return root;
  }

 private:
  bool at(std::string_view token) const { return text_.substr(pos_).starts_with(token); }

  Error error(std::string_view what) const {
    return xmlError("malformed XML at byte " + std::to_string(pos_) + ": " + std::string(what));
  }

  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }

  // Skips past `terminator`; an error when the text ends first.
  base::Result<void, Error> skipPast(std::string_view terminator, std::string_view what) {
    size_t end = text_.find(terminator, pos_);
    if (end == std::string_view::npos) return error(std::string(what) + " is not closed");
    pos_ = end + terminator.size();
    return {};
  }

  // Blanks, comments and processing instructions around the root element.
  base::Result<void, Error> skipMisc() {
    for (;;) {
      skipBlanks();
      if (at("<?")) {
        if (auto s = skipPast("?>", "a processing instruction"); !s.ok()) return s;
      } else if (at("<!--")) {
        if (auto s = skipPast("-->", "a comment"); !s.ok()) return s;
      } else if (at("<!")) {
        return error("document type declarations are not accepted");
      } else {
        return {};
      }
    }
  }

  std::string_view name() {
    size_t start = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // A qualified name is a local part with at most one prefix ("sts:Arn"); neither may be empty.
  static bool wellQualified(std::string_view qualified) {
    size_t colon = qualified.find(':');
    if (colon == std::string_view::npos) return !qualified.empty();
    return colon > 0 && colon + 1 < qualified.size() &&
           qualified.find(':', colon + 1) == std::string_view::npos;
  }

  static std::string localName(std::string_view qualified) {
    size_t colon = qualified.find(':');
    return std::string(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
  }

  // Skips the attributes of a start tag; stops before "/>" or ">".
  base::Result<void, Error> attributes() {
    for (;;) {
      skipBlanks();
      if (pos_ >= text_.size()) return error("a tag is not closed");
      if (at("/>") || at(">")) return {};
      if (!wellQualified(name()))
        return error("an attribute's name is not a well-formed qualified name");
      skipBlanks();
      if (!at("=")) return error("an attribute has no value");
      ++pos_;
      skipBlanks();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
        return error("an attribute value is not quoted");
      }
      char quote = text_[pos_++];
      if (auto s = skipPast(std::string_view(&quote, 1), "an attribute value"); !s.ok()) {
        return s;
      }
    }
  }

  base::Result<void, Error> reference(std::string& out) {
    size_t end = text_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 12) return error("a bad entity reference");
    std::string_view entity = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [named, replacement] : kNamed) {
      if (entity == named) {
        out += replacement;
        return {};
      }
    }
    if (!entity.starts_with('#') || entity.size() < 2) return error("an unknown entity");
    bool hex = entity[1] == 'x';
    std::string_view digits = entity.substr(hex ? 2 : 1);
    uint32_t code = 0;
    auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || code == 0 || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return error("a bad character reference");
    }
    base::AppendUtf8(out, code);
    return {};
  }

  // Reads the element at "<" with its content and end tag into out.
  base::Result<void, Error> element(XmlElement& out, int depth) {
    if (depth > kMaxXmlDepth) return error("elements nest too deeply");
    ++pos_;
    std::string_view qualified = name();
    if (qualified.empty()) return error("a tag has no name");
    if (!wellQualified(qualified)) return error("a tag's name is not a well-formed qualified name");
    out.name = localName(qualified);
    if (auto s = attributes(); !s.ok()) return s;
    if (at("/>")) {
      pos_ += 2;
      return {};
    }
    ++pos_;  // '>'
    if (auto s = content(out, depth); !s.ok()) return s;
    std::string_view closing = name();
    if (closing != qualified) return error("an end tag does not match its start tag");
    skipBlanks();
    if (!at(">")) return error("an end tag is not closed");
    ++pos_;
    out.text = std::string(base::TrimAscii(out.text, " \t\r\n"));
    return {};
  }

  // Reads character data and child elements up to and including "</".
  base::Result<void, Error> content(XmlElement& out, int depth) {
    for (;;) {
      if (pos_ >= text_.size()) return error("an element is not closed");
      char c = text_[pos_];
      if (c == '&') {
        if (auto s = reference(out.text); !s.ok()) return s;
      } else if (c != '<') {
        out.text += c;
        ++pos_;
      } else if (at("</")) {
        pos_ += 2;
        return {};
      } else if (at("<!--")) {
        if (auto s = skipPast("-->", "a comment"); !s.ok()) return s;
      } else if (at("<![CDATA[")) {
        size_t start = pos_ + 9;
        if (auto s = skipPast("]]>", "a CDATA section"); !s.ok()) return s;
        out.text.append(text_.substr(start, pos_ - 3 - start));
      } else if (at("<?")) {
        if (auto s = skipPast("?>", "a processing instruction"); !s.ok()) return s;
      } else if (at("<!")) {
        return error("a declaration inside an element");
      } else {
        out.children.emplace_back();
        if (auto s = element(out.children.back(), depth + 1); !s.ok()) return s;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

const XmlElement* XmlElement::Child(std::string_view child_name) const {
  for (const XmlElement& child : children) {
    if (child.name == child_name) return &child;
  }
  return nullptr;
}

const XmlElement* XmlElement::Find(std::initializer_list<std::string_view> path) const {
  const XmlElement* at = this;
  for (std::string_view step : path) {
    at = at->Child(step);
    if (at == nullptr) return nullptr;
  }
  return at;
}

base::Result<XmlElement, Error> ParseXml(std::string_view text) { return Parser(text).Document(); }

}  // namespace quillet::aws
