#include "aws/core/json_reader.h"

namespace quillet::aws {
namespace {

Error jsonError(std::string message) {
  return Error{.code = "SerializationError", .message = std::move(message)};
}

}  // namespace

base::Result<simdjson::dom::object, Error> ParseJsonObject(simdjson::dom::parser& parser,
                                                           std::string_view text) {
  simdjson::dom::object object;
  if (auto error = parser.parse(text.data(), text.size()).get_object().get(object)) {
    return jsonError(simdjson::error_message(error));
  }
  return object;
}

base::Result<std::optional<std::string_view>, Error> StringMember(simdjson::dom::object object,
                                                                  std::string_view key,
                                                                  NonString non_string) {
  using Member = std::optional<std::string_view>;
  simdjson::dom::element element;
  if (object[key].get(element) != simdjson::SUCCESS || element.is_null()) return Member();
  std::string_view value;
  if (element.get(value) == simdjson::SUCCESS) return Member(value);
  if (non_string == NonString::kAbsent) return Member();
  return jsonError(std::string(key) + " is not a string");
}

std::string StringMemberOrEmpty(simdjson::dom::object object, std::string_view key) {
  return std::string(StringMember(object, key, NonString::kAbsent).value().value_or(""));
}

}  // namespace quillet::aws
