#include "cli/list_value.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

TEST(ReadListValue, FieldsOfTheFirstRecord) {
  struct Case {
    std::string value;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"x, y", {"x", " y"}},  // blanks belong to the field
      {" a ,b ", {" a ", "b "}},
      {",", {"", ""}},
      {"a,", {"a", ""}},
      {R"("")", {""}},
      {R"("a,b")", {"a,b"}},
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {"\"two\nlines\",c", {"two\nlines", "c"}},  // a quoted field may hold a line break
      {"\"cr\r\nlf\"", {"cr\nlf"}},
      {"a,b\nc,d", {"a", "b"}},  // only the first record
      {"a\r\nc", {"a"}},
      {"\n\r\na,b", {"a", "b"}},  // empty lines before the record are skipped
      {"a\r", {"a"}},             // a carriage return ending the value is dropped
      {"a\rb", {"a\rb"}},
  };
  for (const auto& c : cases) {
    auto got = ReadListValue(c.value);
    ASSERT_TRUE(got.ok()) << c.value << ": " << got.error().message();
    EXPECT_EQ(got.value(), c.want) << c.value;
  }
}

TEST(ReadListValue, RefusesMalformedQuoting) {
  struct Case {
    std::string value, reason;
  } cases[] = {
      {R"(a"b)", "a double quote stands inside a field that is not quoted"},
      {R"(x, "y")", "a double quote stands inside a field that is not quoted"},
      {R"("abc)", "a quoted field has no closing double quote"},
      {R"("a"b)", "only a comma may follow the closing double quote of a field"},
      {R"("a" ,b)", "only a comma may follow the closing double quote of a field"},
      {"\n", "the value holds only line breaks"},
      {"\r\n\n", "the value holds only line breaks"},
      {"\r", "the value holds only line breaks"},
  };
  for (const auto& c : cases) {
    auto got = ReadListValue(c.value);
    ASSERT_FALSE(got.ok()) << c.value;
    EXPECT_EQ(got.error().message(), c.reason) << c.value;
  }
}

}  // namespace
}  // namespace quillet::cli
