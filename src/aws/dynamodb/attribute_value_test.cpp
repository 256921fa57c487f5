#include "aws/attribute_value.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quillet::aws {
namespace {

TEST(AttributeValue, FindsTheTextOfAnSAttributeOnly) {
  const AttributeMap map = {
      {"id", AttributeValue::S("123")},
      {"owners", AttributeValue::SS({"a@example.com"})},
      {"count", AttributeValue{AttributeValue::Number{"7"}}},
  };
  const std::string* id = FindString(map, "id");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(*id, "123");
  EXPECT_EQ(FindString(map, "owners"), nullptr);
  EXPECT_EQ(FindString(map, "count"), nullptr);
  EXPECT_EQ(FindString(map, "missing"), nullptr);
  EXPECT_EQ(FindString({}, "id"), nullptr);
}

// A set of keys finds a key equal to one it holds, and only such a key.
TEST(AttributeMapHash, EqualMapsHashAlike) {
  using V = AttributeValue;
  auto key = [](std::string id, std::string kind) {
    return AttributeMap{
        {"account_id", V::S(std::move(id))},
        {"sort",
         V{V::Map{{{"kind", V::S(std::move(kind))},
                   {"tags", V{V::List{{V::SS({"a", "b"}), V{V::Number{"1"}}, V{true}}}}}}}}}};
  };
  std::unordered_set<AttributeMap, AttributeMapHash> seen;
  for (const AttributeMap& map :
       {key("1", "x"), key("2", "x"), key("1", "y"), AttributeMap{}, AttributeMap{{"a", V{}}},
        AttributeMap{{"a", V{V::Null{}}}}, AttributeMap{{"a", V{V::Binary{"1"}}}},
        AttributeMap{{"a", V{V::Number{"1"}}}}, AttributeMap{{"a", V::S("1")}}}) {
    EXPECT_TRUE(seen.insert(map).second);
  }
  EXPECT_EQ(AttributeMapHash{}(key("1", "x")), AttributeMapHash{}(key("1", "x")));
  EXPECT_FALSE(seen.insert(key("2", "x")).second);
  EXPECT_FALSE(seen.insert(AttributeMap{{"a", V::S("1")}}).second);
  EXPECT_EQ(seen.size(), 9u);
}

}  // namespace
}  // namespace quillet::aws
