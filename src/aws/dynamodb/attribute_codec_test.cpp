#include "aws/dynamodb/attribute_codec.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

using V = AttributeValue;

std::string toJson(const AttributeValue& value) {
  JsonWriter writer;
  WriteAttributeValue(writer, value);
  return writer.Take();
}

TEST(AttributeCodecTest, EveryKindRoundTrips) {
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  struct Row {
    AttributeValue value;
    std::string json;
  };
  const std::vector<Row> rows = {
      {V::S("a \"quoted\" text\n"), R"({"S":"a \"quoted\" text\n"})"},
      {V::S(""), R"({"S":""})"},
      {{V::Number{"-1.5E+10"}}, R"({"N":"-1.5E+10"})"},
      {{V::Binary{"hi"}}, R"({"B":"aGk="})"},
      {{V::Binary{""}}, R"({"B":""})"},
      {{true}, R"({"BOOL":true})"},
      {{false}, R"({"BOOL":false})"},
      {{V::Null{}}, R"({"NULL":true})"},
      {V::SS({"b", "a", "é"}), R"({"SS":["b","a","é"]})"},
      {V::SS({}), R"({"SS":[]})"},
      {{V::NumberSet{{"1", "2.5"}}}, R"({"NS":["1","2.5"]})"},
      {{V::BinarySet{{"hi", ""}}}, R"({"BS":["aGk=",""]})"},
      {{V::List{{V::S("x"), {V::Number{"1"}}, {V::List{}}}}},
       R"({"L":[{"S":"x"},{"N":"1"},{"L":[]}]})"},
      {{V::Map{{{"k", V::S("v")}, {"n", {V::Map{{{"z", {V::Null{}}}}}}}}}},
       R"({"M":{"k":{"S":"v"},"n":{"M":{"z":{"NULL":true}}}}})"},
      {{V::Map{}}, R"({"M":{}})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(toJson(row.value), row.json);
    auto parsed = ParseAttributeValue(row.json);
    ASSERT_TRUE(parsed.ok()) << row.json << ": " << parsed.error().Text();
    EXPECT_EQ(parsed.value(), row.value) << row.json;
  }
  AttributeValue binary{V::Binary{all_bytes}};
  auto parsed = ParseAttributeValue(toJson(binary));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value(), binary);
}

TEST(AttributeCodecTest, ReadsEscapedJson) {
  auto parsed = ParseAttributeValue(R"({"\u0053":"tab\there \u00e9 \ud83d\ude00 \/"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
  EXPECT_EQ(parsed.value(), V::S("tab\there é 😀 /"));
}

std::string nested(int depth) {
  std::string json;
  for (int i = 1; i < depth; ++i) json += R"({"L":[)";
  json += R"({"S":"deep"})";
  for (int i = 1; i < depth; ++i) json += "]}";
  return json;
}

TEST(AttributeCodecTest, NestingIsBounded) {
  EXPECT_TRUE(ParseAttributeValue(nested(kMaxAttributeDepth)).ok());
  auto too_deep = ParseAttributeValue(nested(kMaxAttributeDepth + 1));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().code, "SerializationError");
  EXPECT_NE(too_deep.error().message.find("deeper than 64"), std::string::npos);
  // Far deeper than any stack could take by recursion: refused, never a crash.
  EXPECT_FALSE(ParseAttributeValue(nested(100000)).ok());
  EXPECT_FALSE(ParseAttributeValue(std::string(100000, '[') + std::string(100000, ']')).ok());
}

TEST(AttributeCodecTest, RefusesMalformedAndHostileJson) {
  struct Row {
    std::string json;
    std::string message_part;
  };
  const std::vector<Row> rows = {
      {R"({})", "no kind"},
      {R"({"S":"a","N":"1"})", "more than one kind"},
      {R"({"X":"a"})", "unknown attribute value kind \"X\""},
      {R"({"s":"a"})", "unknown attribute value kind"},
      {R"({"S":1})", "S: "},
      {R"({"N":1.5})", "N: "},
      {R"({"BOOL":"true"})", "BOOL: "},
      {R"({"NULL":null})", "NULL: "},
      {R"({"SS":"a"})", "SS: "},
      {R"({"SS":["a",1]})", "SS: "},
      {R"({"NS":[{"N":"1"}]})", "NS: "},
      {R"({"B":"not base64!"})", "B: not valid base64"},
      {R"({"BS":["aGk=","*"]})", "BS: not valid base64"},
      {R"({"L":{"S":"a"}})", "L: "},
      {R"({"L":["a"]})", "L: "},
      {R"({"L":[{}]})", "no kind"},
      {R"({"M":[]})", "M: "},
      {R"({"M":{"k":"v"}})", "attribute \"k\""},
      {R"({"M":{"k":{"S":"v","S":"w"}}})", "more than one kind"},
      {R"({"S":"a"} trailing)", ""},
      {R"({"S":"a")", ""},
      {R"({"S":"a)", ""},
      {R"({"L":[{"S":"a"},)", ""},
      {R"({"S":"\ud800"})", ""},
      {"{\"S\":\"\xff\"}", ""},
      {R"(["S","a"])", ""},
      {R"("S")", ""},
      {"", ""},
      {"nul", ""},
  };
  for (const Row& row : rows) {
    auto parsed = ParseAttributeValue(row.json);
    ASSERT_FALSE(parsed.ok()) << row.json;
    EXPECT_EQ(parsed.error().code, "SerializationError") << row.json;
    EXPECT_NE(parsed.error().message.find(row.message_part), std::string::npos)
        << row.json << " gave " << parsed.error().message;
  }
}

TEST(AttributeCodecTest, EveryTruncationOfAnItemIsRefused) {
  std::string json =
      R"({"M":{"id":{"S":"1"},"set":{"SS":["a","b"]},"l":{"L":[{"N":"1"},{"BOOL":true}]}}})";
  ASSERT_TRUE(ParseAttributeValue(json).ok());
  for (size_t length = 0; length < json.size(); ++length) {
    EXPECT_FALSE(ParseAttributeValue(json.substr(0, length)).ok()) << json.substr(0, length);
  }
}

TEST(AttributeCodecTest, ValueWithoutKindIsWrittenEmpty) {
  EXPECT_EQ(toJson(AttributeValue{}), "{}");
}

}  // namespace
}  // namespace quillet::aws
