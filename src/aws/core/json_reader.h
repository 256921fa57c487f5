// Reading JSON objects with simdjson, as every reader of a service answer or a cache file
// starts: the text parsed as one object, then string members looked up by name, with the
// caller choosing how strict to be about a member of the wrong type.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// Parses `text` as a JSON object. The object points into `parser`'s memory and is valid until
// the parser is parsed again or destroyed. Fails with code "SerializationError" and simdjson's
// message for the fault (a text that is valid JSON but not an object fails as of the wrong type).
base::Result<simdjson::dom::object, Error> ParseJsonObject(simdjson::dom::parser& parser,
                                                           std::string_view text);

// What StringMember makes of a member that is there but neither a string nor null.
enum class NonString {
  kAbsent,  // taken as a missing member
  kError,   // refused
};

// The string member `key` of `object`: nullopt when it is missing or null, or when it has
// another type and `non_string` is kAbsent; with kError another type fails with
// "<key> is not a string" (code "SerializationError"). The view points into the parser's
// memory, as the object does.
base::Result<std::optional<std::string_view>, Error> StringMember(simdjson::dom::object object,
                                                                  std::string_view key,
                                                                  NonString non_string);

// The string member `key` of `object`, or "" when it is missing, null or not a string.
std::string StringMemberOrEmpty(simdjson::dom::object object, std::string_view key);

}  // namespace quillet::aws
