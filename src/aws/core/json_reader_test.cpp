#include "aws/core/json_reader.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

TEST(JsonReaderTest, ParsesObjectsAndRefusesEverythingElse) {
  simdjson::dom::parser parser;
  auto object = ParseJsonObject(parser, R"({"a":"b"})");
  ASSERT_TRUE(object.ok()) << object.error().message;
  EXPECT_EQ(StringMemberOrEmpty(object.value(), "a"), "b");

  struct Row {
    std::string text;
    simdjson::error_code error;
  };
  const std::vector<Row> rows = {
      {"", simdjson::EMPTY},
      {R"({"a":)", simdjson::TAPE_ERROR},
      {R"({"a":1} x)", simdjson::TAPE_ERROR},
      {"[1,2]", simdjson::INCORRECT_TYPE},
      {R"("text")", simdjson::INCORRECT_TYPE},
  };
  for (const Row& row : rows) {
    auto refused = ParseJsonObject(parser, row.text);
    ASSERT_FALSE(refused.ok()) << row.text;
    EXPECT_EQ(refused.error().message, simdjson::error_message(row.error)) << row.text;
  }
}

TEST(JsonReaderTest, StringMembersByStrictness) {
  simdjson::dom::parser parser;
  auto object = ParseJsonObject(parser, R"({"s":"text","e":"","n":null,"i":7,"o":{}})");
  ASSERT_TRUE(object.ok());
  struct Row {
    std::string key;
    std::optional<std::string> lenient;  // nullopt: absent
    std::optional<std::string> strict;   // nullopt: absent
    std::string strict_error;            // "" when the strict read succeeds
  };
  const std::vector<Row> rows = {
      {"s", "text", "text", ""},
      {"e", "", "", ""},
      {"missing", std::nullopt, std::nullopt, ""},
      {"n", std::nullopt, std::nullopt, ""},
      {"i", std::nullopt, std::nullopt, "i is not a string"},
      {"o", std::nullopt, std::nullopt, "o is not a string"},
  };
  for (const Row& row : rows) {
    auto lenient = StringMember(object.value(), row.key, NonString::kAbsent);
    ASSERT_TRUE(lenient.ok()) << row.key;
    EXPECT_EQ(lenient.value(), row.lenient) << row.key;
    EXPECT_EQ(StringMemberOrEmpty(object.value(), row.key), row.lenient.value_or("")) << row.key;
    auto strict = StringMember(object.value(), row.key, NonString::kError);
    if (row.strict_error.empty()) {
      ASSERT_TRUE(strict.ok()) << row.key;
      EXPECT_EQ(strict.value(), row.strict) << row.key;
    } else {
      ASSERT_FALSE(strict.ok()) << row.key;
      EXPECT_EQ(strict.error().message, row.strict_error);
    }
  }
}

}  // namespace
}  // namespace quillet::aws
