#include "aws/dynamodb/attribute_codec.h"

#include <type_traits>
#include <utility>

#include "aws/core/json_reader.h"
#include "aws/core/str_cat.h"
#include "aws/dynamodb/base64.h"

namespace quillet::aws {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// A body or value that is not the JSON expected.
Error decodeError(std::string message) {
  return Error{.code = "SerializationError", .message = std::move(message)};
}

Error fault(std::string_view kind, std::string_view what) {
  return decodeError(StrCat({kind, ": ", what}));
}

Error jsonFault(std::string_view kind, simdjson::error_code error) {
  return fault(kind, JsonErrorText(error));
}

void writeStrings(JsonWriter& writer, const std::vector<std::string>& members, bool base64) {
  writer.BeginArray();
  for (const auto& member : members) writer.String(base64 ? Base64Encode(member) : member);
  writer.EndArray();
}

// Reads a JSON string; with base64, decodes it into bytes.
base::Result<void, Error> readString(element json, std::string_view kind, bool base64,
                                     std::string& out) {
  std::string_view text;
  if (auto error = json.get_string().get(text)) return jsonFault(kind, error);
  if (!base64) {
    out.assign(text);
    return {};
  }
  std::optional<std::string> bytes = Base64Decode(text);
  if (!bytes) return fault(kind, "not valid base64");
  out = std::move(*bytes);
  return {};
}

base::Result<void, Error> readStrings(element json, std::string_view kind, bool base64,
                                      std::vector<std::string>& out) {
  array members;
  if (auto error = json.get_array().get(members)) return jsonFault(kind, error);
  out.reserve(members.size());
  for (element member : members) {
    std::string text;
    if (auto status = readString(member, kind, base64, text); !status.ok()) return status;
    out.push_back(std::move(text));
  }
  return {};
}

base::Result<void, Error> readBool(element json, std::string_view kind, bool& out) {
  if (auto error = json.get_bool().get(out)) return jsonFault(kind, error);
  return {};
}

base::Result<void, Error> readList(element json, int depth, std::vector<AttributeValue>& out) {
  array members;
  if (auto error = json.get_array().get(members)) return jsonFault("L", error);
  out.reserve(members.size());
  for (element member : members) {
    object member_object;
    if (auto error = member.get_object().get(member_object)) return jsonFault("L", error);
    AttributeValue item;
    if (auto status = ReadAttributeValue(member_object, depth + 1, item); !status.ok()) {
      return status;
    }
    out.push_back(std::move(item));
  }
  return {};
}

base::Result<void, Error> readMap(element json, int depth, AttributeMap& out) {
  object members;
  if (auto error = json.get_object().get(members)) return jsonFault("M", error);
  return ReadAttributeMap(members, depth + 1, out);
}

// Reads the member of one kind into out.value.
base::Result<void, Error> readKind(std::string_view kind, element json, int depth,
                                   AttributeValue& out) {
  using V = AttributeValue;
  if (kind == "S") return readString(json, kind, false, out.value.emplace<V::String>().text);
  if (kind == "N") return readString(json, kind, false, out.value.emplace<V::Number>().text);
  if (kind == "B") return readString(json, kind, true, out.value.emplace<V::Binary>().bytes);
  if (kind == "BOOL") return readBool(json, kind, out.value.emplace<bool>());
  if (kind == "NULL") return readBool(json, kind, out.value.emplace<V::Null>().value);
  if (kind == "SS")
    return readStrings(json, kind, false, out.value.emplace<V::StringSet>().members);
  if (kind == "NS")
    return readStrings(json, kind, false, out.value.emplace<V::NumberSet>().members);
  if (kind == "BS") return readStrings(json, kind, true, out.value.emplace<V::BinarySet>().members);
  if (kind == "L") return readList(json, depth, out.value.emplace<V::List>().members);
  if (kind == "M") return readMap(json, depth, out.value.emplace<V::Map>().entries);
  return decodeError(StrCat({"unknown attribute value kind \"", kind, "\""}));
}

}  // namespace

std::string JsonErrorText(simdjson::error_code error) { return simdjson::error_message(error); }

void WriteAttributeValue(JsonWriter& writer, const AttributeValue& value) {
  using V = AttributeValue;
  writer.BeginObject();
  std::visit(
      [&writer](const auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<T, V::String>) {
          writer.Member("S", member.text);
        } else if constexpr (std::is_same_v<T, V::Number>) {
          writer.Member("N", member.text);
        } else if constexpr (std::is_same_v<T, V::Binary>) {
          writer.Member("B", Base64Encode(member.bytes));
        } else if constexpr (std::is_same_v<T, bool>) {
          writer.Key("BOOL");
          writer.Bool(member);
        } else if constexpr (std::is_same_v<T, V::Null>) {
          writer.Key("NULL");
          writer.Bool(member.value);
        } else if constexpr (std::is_same_v<T, V::StringSet>) {
          writer.Key("SS");
          writeStrings(writer, member.members, false);
        } else if constexpr (std::is_same_v<T, V::NumberSet>) {
          writer.Key("NS");
          writeStrings(writer, member.members, false);
        } else if constexpr (std::is_same_v<T, V::BinarySet>) {
          writer.Key("BS");
          writeStrings(writer, member.members, true);
        } else if constexpr (std::is_same_v<T, V::List>) {
          writer.Key("L");
          writer.BeginArray();
          for (const auto& element : member.members) WriteAttributeValue(writer, element);
          writer.EndArray();
        } else if constexpr (std::is_same_v<T, V::Map>) {
          writer.Key("M");
          WriteAttributeMap(writer, member.entries);
        }
      },
      value.value);
  writer.EndObject();
}

void WriteAttributeMap(JsonWriter& writer, const AttributeMap& map) {
  writer.BeginObject();
  for (const auto& [name, value] : map) {
    writer.Key(name);
    WriteAttributeValue(writer, value);
  }
  writer.EndObject();
}

base::Result<void, Error> ReadAttributeValue(object json, int depth, AttributeValue& out) {
  if (depth > kMaxAttributeDepth) {
    return decodeError("attribute values nested deeper than " + std::to_string(kMaxAttributeDepth) +
                       " levels");
  }
  if (json.size() != 1) {
    return decodeError(json.size() == 0 ? "attribute value with no kind"
                                        : "attribute value with more than one kind");
  }
  simdjson::dom::key_value_pair member = *json.begin();
  return readKind(member.key, member.value, depth, out);
}

base::Result<void, Error> ReadAttributeMap(object json, int depth, AttributeMap& out) {
  out.reserve(out.size() + json.size());
  for (simdjson::dom::key_value_pair member : json) {
    object value_json;
    if (auto error = member.value.get_object().get(value_json)) {
      return jsonFault(StrCat({"attribute \"", member.key, "\""}), error);
    }
    AttributeValue value;
    if (auto status = ReadAttributeValue(value_json, depth, value); !status.ok()) {
      return status;
    }
    out.emplace_back(std::string(member.key), std::move(value));
  }
  return {};
}

base::Result<AttributeValue, Error> ParseAttributeValue(std::string_view json) {
  simdjson::dom::parser parser;
  auto root = ParseJsonObject(parser, json);
  if (!root.ok()) return root.error();
  AttributeValue value;
  if (auto status = ReadAttributeValue(root.value(), 1, value); !status.ok()) return status.error();
  return value;
}

}  // namespace quillet::aws
