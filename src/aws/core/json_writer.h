// A small JSON writer for request bodies: objects, arrays, strings and booleans, written
// compactly into one string. Strings are escaped as RFC 8259 requires; the writer places the
// commas. Callers keep begin/end calls balanced and write a key before each object member.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::aws {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next object member.
  void Key(std::string_view name);
  void String(std::string_view text);
  // A member whose value is a string: Key(name), then String(text).
  void Member(std::string_view name, std::string_view text);
  void Bool(bool value);
  // A value already written as JSON elsewhere (a member copied from a document that was read),
  // placed as it is. REQUIRES: `json` is one complete JSON value.
  void Raw(std::string_view json);

  // The text written so far.
  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void beforeValue();

  std::string out_;
  // One entry per open object or array: whether it already has a member.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// Appends text to out as a JSON string literal, quotes included. Bytes are passed through
// except '"', '\\' and the control characters below U+0020, which are escaped.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace quillet::aws
