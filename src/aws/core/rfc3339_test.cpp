/*
 * Checks accepted and refused texts, the edges of the clock's range and the formatted output.
 * Accepted times are compared in milliseconds since the epoch, while refusals are judged only by
 * the absence of a value.
 */
#include "aws/core/rfc3339.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// Noon UTC on 29 February 2024 returns in several spellings; 14:00 at +02:00 and 07:30 at -04:30
// are that same instant.
TEST(Rfc3339, ParsesUtcOffsetsAndFractions) {
  struct Case {
    std::string text;
    long long want_ms;  // since the epoch
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T12:00:00Z", 1709208000000},
      {"2024-02-29t12:00:00z", 1709208000000},
      {"2024-02-29T12:00:00.5Z", 1709208000500},
      {"2024-02-29T12:00:00.123456789Z", 1709208000123},
      {"2024-02-29T14:00:00+02:00", 1709208000000},
      {"2024-02-29T07:30:00-04:30", 1709208000000},
      {"2020-06-19T21:15:03UTC", 1592601303000},
      {"1999-12-31T23:59:59Z", 946684799000},
  };
  for (const auto& c : cases) {
    auto time = ParseRfc3339(c.text);
    ASSERT_TRUE(time.has_value()) << c.text;
    // Rounding down to milliseconds turns the nine-digit fraction .123456789 into 123.
    EXPECT_EQ(std::chrono::floor<milliseconds>(time->time_since_epoch()).count(), c.want_ms)
        << c.text;
  }
}

TEST(Rfc3339, RefusesMalformedTimes) {
  for (const char* text :
       {"", "garbage", "2024-02-29", "2024-02-29T12:00:00", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z",
        "2024-01-01 00:00:00Z", "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00+0200",
        "2024-01-01T00:00:00Z junk", "2024-1-01T00:00:00Z", "+024-01-01T00:00:00Z"}) {
    EXPECT_FALSE(ParseRfc3339(text).has_value()) << text;
  }
}

// The system clock counts nanoseconds in 64 bits; times beyond its range used to overflow.
TEST(Rfc3339, RefusesTimesTheClockCannotHold) {
  // The last text falls in the clock's final second, which ends near 23:47:16.85, so adding its .9
  // would pass the maximum.
  for (const char* text :
       {"1015-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z",
        "1677-09-21T00:00:00Z", "2262-04-12T00:00:00Z", "2262-04-11T23:47:16.9+00:00"}) {
    EXPECT_FALSE(ParseRfc3339(text).has_value()) << text;
  }
  // These lie just inside the range at either end; the second also carries the largest nine-digit
  // fraction.
  for (const char* text : {"1677-09-22T00:00:00Z", "2262-04-11T00:00:00.999999999Z"}) {
    EXPECT_TRUE(ParseRfc3339(text).has_value()) << text;
  }
}

TEST(Rfc3339, FormatsUtcAndRoundTrips) {
  EXPECT_EQ(FormatRfc3339(system_clock::time_point()), "1970-01-01T00:00:00Z");
  // The 999 ms would give 12:00:01 if the formatter rounded to the nearest second.
  auto leap_day = system_clock::time_point(milliseconds(1709208000999));
  EXPECT_EQ(FormatRfc3339(leap_day), "2024-02-29T12:00:00Z");
  auto parsed = ParseRfc3339(FormatRfc3339(leap_day));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, std::chrono::floor<std::chrono::seconds>(leap_day));
}

}  // namespace
}  // namespace quillet::aws
