#include "aws/attribute_value.h"

namespace quillet::aws {

const std::string* AttributeValue::AsString() const {
  const auto* s = std::get_if<String>(&value);
  return s ? &s->text : nullptr;
}

const std::vector<std::string>* AttributeValue::AsStringSet() const {
  const auto* ss = std::get_if<StringSet>(&value);
  return ss ? &ss->members : nullptr;
}

bool operator==(const AttributeValue& a, const AttributeValue& b) { return a.value == b.value; }
bool operator==(const AttributeValue::Binary& a, const AttributeValue::Binary& b) {
  return a.bytes == b.bytes;
}
bool operator==(const AttributeValue::BinarySet& a, const AttributeValue::BinarySet& b) {
  return a.members == b.members;
}
bool operator==(const AttributeValue::List& a, const AttributeValue::List& b) {
  return a.members == b.members;
}
bool operator==(const AttributeValue::Map& a, const AttributeValue::Map& b) {
  return a.entries == b.entries;
}
bool operator==(const AttributeValue::Number& a, const AttributeValue::Number& b) {
  return a.text == b.text;
}
bool operator==(const AttributeValue::NumberSet& a, const AttributeValue::NumberSet& b) {
  return a.members == b.members;
}
bool operator==(const AttributeValue::Null& a, const AttributeValue::Null& b) {
  return a.value == b.value;
}
bool operator==(const AttributeValue::String& a, const AttributeValue::String& b) {
  return a.text == b.text;
}
bool operator==(const AttributeValue::StringSet& a, const AttributeValue::StringSet& b) {
  return a.members == b.members;
}

const AttributeValue* FindAttribute(const AttributeMap& map, std::string_view name) {
  for (const auto& [key, value] : map) {
    if (key == name) return &value;
  }
  return nullptr;
}

const std::string* FindString(const AttributeMap& map, std::string_view name) {
  const AttributeValue* value = FindAttribute(map, name);
  return value ? value->AsString() : nullptr;
}

}  // namespace quillet::aws
