#include "aws/attribute_value.h"

#include <functional>
#include <type_traits>

namespace quillet::aws {
namespace {

void mix(size_t& seed, size_t hash) { seed ^= hash + 0x9e3779b9 + (seed << 6) + (seed >> 2); }

size_t textHash(const std::string& text) { return std::hash<std::string>{}(text); }

void mixTexts(size_t& seed, const std::vector<std::string>& texts) {
  mix(seed, texts.size());
  for (const std::string& text : texts) mix(seed, textHash(text));
}

size_t mapHash(const AttributeMap& map);

size_t valueHash(const AttributeValue& value) {
  size_t seed = value.value.index();
  std::visit(
      [&seed](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, bool>) {
          mix(seed, kind ? 1 : 0);
        } else if constexpr (std::is_same_v<Kind, AttributeValue::Binary>) {
          mix(seed, textHash(kind.bytes));
        } else if constexpr (std::is_same_v<Kind, AttributeValue::Number> ||
                             std::is_same_v<Kind, AttributeValue::String>) {
          mix(seed, textHash(kind.text));
        } else if constexpr (std::is_same_v<Kind, AttributeValue::BinarySet> ||
                             std::is_same_v<Kind, AttributeValue::NumberSet> ||
                             std::is_same_v<Kind, AttributeValue::StringSet>) {
          mixTexts(seed, kind.members);
        } else if constexpr (std::is_same_v<Kind, AttributeValue::List>) {
          mix(seed, kind.members.size());
          for (const AttributeValue& member : kind.members) mix(seed, valueHash(member));
        } else if constexpr (std::is_same_v<Kind, AttributeValue::Map>) {
          mix(seed, mapHash(kind.entries));
        } else if constexpr (std::is_same_v<Kind, AttributeValue::Null>) {
          mix(seed, kind.value ? 1 : 0);
        }
      },
      value.value);
  return seed;
}

size_t mapHash(const AttributeMap& map) {
  size_t seed = map.size();
  for (const auto& [name, value] : map) {
    mix(seed, textHash(name));
    mix(seed, valueHash(value));
  }
  return seed;
}

}  // namespace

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

size_t AttributeMapHash::operator()(const AttributeMap& map) const { return mapHash(map); }

}  // namespace quillet::aws
