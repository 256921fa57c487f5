/*
 * Compares formatted log entries with exact text, using a fixed time so that the prefix is
 * predictable.
 */
#include "base/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quillet::base {
namespace {

// Single-digit month, day and time fields show the zero padding; tm_year counts from 1900 and
// tm_mon from 0.
std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

// An empty message still yields the prefix, its trailing space and a line feed.
TEST(FormatLogEntry, PrefixAndLineFeed) {
  struct Case {
    std::string message, want;
  } cases[] = {
      {"Aborting", "2026/01/05 07:08:09 Aborting\n"},
      {"ends with feed\n", "2026/01/05 07:08:09 ends with feed\n"},
      {" - a@b\n", "2026/01/05 07:08:09  - a@b\n"},
      {"{\n  S: \"x\"\n}", "2026/01/05 07:08:09 {\n  S: \"x\"\n}\n"},
      {"", "2026/01/05 07:08:09 \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogEntry(c.message, FixedTime()), c.want);
}

}  // namespace
}  // namespace quillet::base
