// A DynamoDB attribute value and an item (attribute name to value).
// An AttributeValue holds at most one of DynamoDB's ten kinds; the kinds are numbered in
// the order B, BOOL, BS, L, M, N, NS, NULL, S, SS, which is also the order in which a
// reader of the value lists them. A default-constructed value holds no kind at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillet::aws {

struct AttributeValue;

// Name/value pairs in the order the service gave them; names are unique within one map.
using AttributeMap = std::vector<std::pair<std::string, AttributeValue>>;
// An item of a table.
using Item = AttributeMap;

struct AttributeValue {
  struct Binary {
    std::string bytes;
  };
  struct BinarySet {
    std::vector<std::string> members;
  };
  struct List {
    std::vector<AttributeValue> members;
  };
  struct Map {
    AttributeMap entries;
  };
  struct Number {
    std::string text;
  };
  struct NumberSet {
    std::vector<std::string> members;
  };
  struct Null {
    bool value = true;
  };
  struct String {
    std::string text;
  };
  struct StringSet {
    std::vector<std::string> members;
  };

  // Alternatives 1..10 follow the kind order above; 0 means no kind present.
  using Value = std::variant<std::monostate, Binary, bool, BinarySet, List, Map, Number, NumberSet,
                             Null, String, StringSet>;
  Value value;

  static AttributeValue S(std::string text) { return {String{std::move(text)}}; }
  static AttributeValue SS(std::vector<std::string> members) {
    return {StringSet{std::move(members)}};
  }

  // The S text, or nullptr when the value is not an S value.
  const std::string* AsString() const;
  // The SS members, or nullptr when the value is not an SS value.
  const std::vector<std::string>* AsStringSet() const;

  friend bool operator==(const AttributeValue&, const AttributeValue&);
};

bool operator==(const AttributeValue::Binary&, const AttributeValue::Binary&);
bool operator==(const AttributeValue::BinarySet&, const AttributeValue::BinarySet&);
bool operator==(const AttributeValue::List&, const AttributeValue::List&);
bool operator==(const AttributeValue::Map&, const AttributeValue::Map&);
bool operator==(const AttributeValue::Number&, const AttributeValue::Number&);
bool operator==(const AttributeValue::NumberSet&, const AttributeValue::NumberSet&);
bool operator==(const AttributeValue::Null&, const AttributeValue::Null&);
bool operator==(const AttributeValue::String&, const AttributeValue::String&);
bool operator==(const AttributeValue::StringSet&, const AttributeValue::StringSet&);

// The value of the named attribute, or nullptr when the map has no such attribute.
const AttributeValue* FindAttribute(const AttributeMap& map, std::string_view name);

// The S text of the named attribute, or nullptr when the map has no such attribute or it holds
// another kind.
const std::string* FindString(const AttributeMap& map, std::string_view name);

// A hash of a map that agrees with its operator==: equal maps (the same names and values in the
// same order) hash alike. For sets of items, such as the keys a scan has started from.
struct AttributeMapHash {
  size_t operator()(const AttributeMap& map) const;
};

}  // namespace quillet::aws
