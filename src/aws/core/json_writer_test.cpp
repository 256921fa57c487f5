/*
 * Checks the exact JSON text that AppendJsonString adds to an empty string, and the text a
 * JsonWriter gives after one nested run of calls.
 */
#include "aws/core/json_writer.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

TEST(JsonWriterTest, EscapesStrings) {
  struct Row {
    std::string text;
    std::string json;
  };
  // The control-character row passes its length, 3, because a std::string made from the bare
  // literal would end at the leading NUL byte.
  const std::vector<Row> rows = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/é€😀", "\"\x7f/é€😀\""},  // DEL, slash and non-ASCII pass through
  };
  for (const Row& row : rows) {
    std::string out;
    AppendJsonString(out, row.text);
    EXPECT_EQ(out, row.json) << row.json;
  }
}

TEST(JsonWriterTest, PlacesCommasInNestedContainers) {
  JsonWriter writer;
  writer.BeginObject();
  writer.Key("a");
  writer.BeginArray();
  writer.String("x");
  writer.BeginObject();
  writer.EndObject();
  writer.BeginArray();
  writer.EndArray();
  writer.Bool(true);
  writer.EndArray();
  writer.Key("b");
  writer.Bool(false);
  writer.Key("c");
  writer.BeginObject();
  writer.Key("d");
  writer.String("e");
  writer.EndObject();
  writer.Key("f");
  // Raw text must take part in comma placement like other values: here it follows a key, and
  // further down two raw values stand side by side in an array.
  writer.Raw(R"({"g":[1,2]})");
  writer.Key("h");
  writer.BeginArray();
  writer.Raw("3");
  writer.Raw("null");
  writer.EndArray();
  writer.EndObject();
  EXPECT_EQ(writer.text(),
            R"({"a":["x",{},[],true],"b":false,"c":{"d":"e"},"f":{"g":[1,2]},"h":[3,null]})");
}

}  // namespace
}  // namespace quillet::aws
