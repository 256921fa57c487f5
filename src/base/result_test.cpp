/*
 * Checks the `void` form of Result with both a plain struct and Status as its error type: success
 * holds no error, failure holds one, whatever that error contains.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quillet::base {
namespace {

struct RichError {
  std::string code;
  std::string message;
};

Result<void, RichError> checkPositive(int n) {
  // Zero fails as well as negatives: checkPositive(0) gives "not positive: 0".
  if (n <= 0) return RichError{"Invalid", "not positive: " + std::to_string(n)};
  return {};
}

TEST(ResultVoidTest, DefaultIsSuccessAndAnErrorIsFailure) {
  EXPECT_TRUE(Result<void>().ok());
  EXPECT_TRUE(checkPositive(1).ok());

  Result<void, RichError> failed = checkPositive(-2);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "Invalid");
  EXPECT_EQ(failed.error().message, "not positive: -2");

  // The error of an empty message is still a failure: failure is not read from E's contents.
  Result<void, RichError> empty = RichError{};
  EXPECT_FALSE(empty.ok());
}

TEST(ResultVoidTest, ErrorMovesOutOfATemporaryAndTheResultCanBeReassigned) {
  // error() on a temporary picks the && overload, so the strings move into `moved`, which outlives
  // the Result.
  RichError moved = checkPositive(0).error();
  EXPECT_EQ(moved.message, "not positive: 0");

  Result<void, Status> status = Status::Error(StatusCode::kNotFound, "gone");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error().code(), StatusCode::kNotFound);
  // Empty braces build a default Result, which holds no error; one built from Status::Ok() would
  // hold a Status and count as a failure.
  status = {};
  EXPECT_TRUE(status.ok());
}

}  // namespace
}  // namespace quillet::base
