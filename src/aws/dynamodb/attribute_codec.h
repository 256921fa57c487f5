// DynamoDB's JSON form of attribute values and items: {"S":"text"}, {"N":"1.5"},
// {"B":"<base64>"}, {"BOOL":true}, {"NULL":true}, {"SS":[...]}, {"NS":[...]}, {"BS":[...]},
// {"L":[value,...]}, {"M":{"name":value,...}}. Writing goes through JsonWriter; reading walks
// simdjson's parsed document (DOM, whose parser picks the CPU's fastest kernels at run time)
// straight into AttributeValue, with no tree of our own between.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

#include "aws/attribute_value.h"
#include "aws/core/json_writer.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// Values nest (L, M) at most this deep; deeper input is refused rather than recursed into.
inline constexpr int kMaxAttributeDepth = 64;

// Writes the value as one JSON object with its kind as the only key. A value with no kind is
// written as {} (the service refuses it).
void WriteAttributeValue(JsonWriter& writer, const AttributeValue& value);

// Writes the map as a JSON object of name to attribute value, in the map's order.
void WriteAttributeMap(JsonWriter& writer, const AttributeMap& map);

// Reads one attribute value, a JSON object, at the given nesting depth (1 for an attribute of an
// item). Fails with code "SerializationError" and a message naming the fault: no kind or more
// than one, an unknown kind, a member of the wrong JSON type, bad base64, nesting beyond
// kMaxAttributeDepth, malformed JSON.
base::Result<void, Error> ReadAttributeValue(simdjson::dom::object json, int depth,
                                             AttributeValue& out);

// Reads a JSON object of name to attribute value at the given depth, appending to out in
// document order.
base::Result<void, Error> ReadAttributeMap(simdjson::dom::object json, int depth,
                                           AttributeMap& out);

// The text of a simdjson error, for messages.
std::string JsonErrorText(simdjson::error_code error);

// Parses a whole JSON text holding one attribute value. Fails with code "SerializationError".
base::Result<AttributeValue, Error> ParseAttributeValue(std::string_view json);

}  // namespace quillet::aws
