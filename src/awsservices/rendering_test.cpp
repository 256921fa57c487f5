#include "awsservices/rendering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::awsservices {
namespace {

using aws::AttributeValue;

AttributeValue L(std::vector<AttributeValue> members) {
  return {AttributeValue::List{std::move(members)}};
}
AttributeValue M(aws::AttributeMap entries) { return {AttributeValue::Map{std::move(entries)}}; }
AttributeValue N(std::string text) { return {AttributeValue::Number{std::move(text)}}; }
AttributeValue NS(std::vector<std::string> members) {
  return {AttributeValue::NumberSet{std::move(members)}};
}
AttributeValue B(std::string bytes) { return {AttributeValue::Binary{std::move(bytes)}}; }
AttributeValue BS(std::vector<std::string> members) {
  return {AttributeValue::BinarySet{std::move(members)}};
}
AttributeValue Bool(bool b) { return {b}; }
AttributeValue Null(bool b) { return {AttributeValue::Null{b}}; }

struct Case {
  const char* name;
  AttributeValue value;
  std::string want;
};

TEST(RenderAttributeValue, Cases) {
  const std::vector<Case> cases = {
      // The four worked examples of the rendering.
      {"S", AttributeValue::S("abc"), "{\n  S: \"abc\"\n}"},
      {"SS of two", AttributeValue::SS({"a", "b"}), "{\n  SS: [\"a\",\"b\"]\n}"},
      {"SS of four", AttributeValue::SS({"a", "b", "c", "d"}),
       "{\n  SS: [\n    \"a\",\n    \"b\",\n    \"c\",\n    \"d\"\n  ]\n}"},
      {"L of two S", L({AttributeValue::S("x"), AttributeValue::S("y")}),
       "{\n  L: [{\n      S: \"x\"\n    },{\n      S: \"y\"\n    }]\n}"},
      // Around the one-line threshold and empty members.
      {"SS of three", AttributeValue::SS({"a", "b", "c"}), "{\n  SS: [\"a\",\"b\",\"c\"]\n}"},
      {"SS of one", AttributeValue::SS({"a@x"}), "{\n  SS: [\"a@x\"]\n}"},
      {"empty SS", AttributeValue::SS({}), "{\n  SS: []\n}"},
      {"empty L", L({}), "{\n  L: []\n}"},
      {"empty M", M({}), "{\n  M: {\n\n  }\n}"},
      {"empty S", AttributeValue::S(""), "{\n  S: \"\"\n}"},
      {"empty B", B(""), "{\n  B: <binary> len 0\n}"},
      {"B", B(std::string("\x00\xff\n", 3)), "{\n  B: <binary> len 3\n}"},
      {"BS of two", BS({"ab", ""}), "{\n  BS: [<binary> len 2,<binary> len 0]\n}"},
      {"BS of four", BS({"a", "bb", "ccc", std::string(1000, 'x')}),
       "{\n  BS: [\n    <binary> len 1,\n    <binary> len 2,\n    <binary> len 3,\n"
       "    <binary> len 1000\n  ]\n}"},
      {"no member", AttributeValue{}, "{\n\n}"},
      {"BOOL true", Bool(true), "{\n  BOOL: true\n}"},
      {"BOOL false", Bool(false), "{\n  BOOL: false\n}"},
      {"NULL", Null(true), "{\n  NULL: true\n}"},
      {"N quoted as given", N("-1.50E+3"), "{\n  N: \"-1.50E+3\"\n}"},
      {"NS", NS({"1", "2.5"}), "{\n  NS: [\"1\",\"2.5\"]\n}"},
      // Texts are quoted with escapes.
      {"S escapes", AttributeValue::S("a\"b\tc\u00a0\u00e9"),
       "{\n  S: \"a\\\"b\\tc\\u00a0\u00e9\"\n}"},
      {"SS escapes", AttributeValue::SS({"\\", "\n"}), "{\n  SS: [\"\\\\\",\"\\n\"]\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderAttributeValue(c.value), c.want) << c.name;
}

TEST(RenderAttributeValue, MapKeysUnquotedAndNestedLevels) {
  AttributeValue inner = M({{"we\"ird key", AttributeValue::S("v")}});
  AttributeValue value = M({
      {"tags", L({AttributeValue::S("t1"), L({})})},
      {"nested", inner},
      {"n", N("7")},
  });
  EXPECT_EQ(RenderAttributeValue(value),
            "{\n"
            "  M: {\n"
            "    tags: {\n"
            "      L: [{\n"
            "          S: \"t1\"\n"
            "        },{\n"
            "          L: []\n"
            "        }]\n"
            "    },\n"
            "    nested: {\n"
            "      M: {\n"
            "        we\"ird key: {\n"
            "          S: \"v\"\n"
            "        }\n"
            "      }\n"
            "    },\n"
            "    n: {\n"
            "      N: \"7\"\n"
            "    }\n"
            "  }\n"
            "}");
}

// A key's control characters would reach the log raw: they are escaped, and every printable
// byte (quotes, backslashes, letters beyond ASCII) stays as it is.
TEST(RenderAttributeValue, MapKeysHaveTheirControlCharactersEscaped) {
  const struct {
    std::string key;
    std::string shown;
  } cases[] = {
      {"a\\b \"é\"", "a\\b \"é\""},
      {"k\x1b]0;pwned\a", "k\\x1b]0;pwned\\a"},
      {"k\r\n2026/01/01 00:00:00 forged", "k\\r\\n2026/01/01 00:00:00 forged"},
      {"k\xc2\x9b\xc2\x85\x9b\t", "k\\u009b\\u0085\\x9b\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderAttributeValue(M({{c.key, AttributeValue::S("v")}})),
              "{\n  M: {\n    " + c.shown + ": {\n      S: \"v\"\n    }\n  }\n}")
        << c.shown;
  }
}

TEST(RenderAttributeValue, LongListOfValuesInsideAMap) {
  AttributeValue list =
      L({Bool(true), Null(false), AttributeValue::SS({"a", "b", "c", "d"}), AttributeValue{}});
  EXPECT_EQ(RenderAttributeValue(M({{"k", list}})),
            "{\n"
            "  M: {\n"
            "    k: {\n"
            "      L: [\n"
            "        {\n"
            "          BOOL: true\n"
            "        },\n"
            "        {\n"
            "          NULL: false\n"
            "        },\n"
            "        {\n"
            "          SS: [\n"
            "            \"a\",\n"
            "            \"b\",\n"
            "            \"c\",\n"
            "            \"d\"\n"
            "          ]\n"
            "        },\n"
            "        {\n"
            "\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(AppendRenderedAttributeValue, AppendsAtTheGivenLevel) {
  std::string out = "x: ";
  AppendRenderedAttributeValue(out, AttributeValue::SS({"a", "b", "c", "d"}), 4);
  EXPECT_EQ(out,
            "x: {\n      SS: [\n        \"a\",\n        \"b\",\n        \"c\",\n        \"d\"\n"
            "      ]\n    }");
}

}  // namespace
}  // namespace quillet::awsservices
