#include "aws/core/json_writer.h"

#include "base/ascii.h"

namespace quillet::aws {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          base::AppendHexByte(out, static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void JsonWriter::beforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
  }
}

void JsonWriter::BeginObject() {
  beforeValue();
  out_ += '{';
  has_member_.push_back(false);
}

void JsonWriter::EndObject() {
  out_ += '}';
  has_member_.pop_back();
}

void JsonWriter::BeginArray() {
  beforeValue();
  out_ += '[';
  has_member_.push_back(false);
}

void JsonWriter::EndArray() {
  out_ += ']';
  has_member_.pop_back();
}

void JsonWriter::Key(std::string_view name) {
  beforeValue();
  AppendJsonString(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::String(std::string_view text) {
  beforeValue();
  AppendJsonString(out_, text);
}

void JsonWriter::Member(std::string_view name, std::string_view text) {
  Key(name);
  String(text);
}

void JsonWriter::Bool(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Raw(std::string_view json) {
  beforeValue();
  out_ += json;
}

}  // namespace quillet::aws
