#include "aws/attribute_value.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillet::aws
