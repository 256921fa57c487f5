/*
 * Covers error classification, the delay formula, the token balance, the service's hint and a run
 * that ends for lack of tokens. Delays can be compared exactly because the random number is fixed,
 * and Recorder stores each sleep instead of waiting, so the runs take no real time.
 */
#include "aws/core/retry.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

using std::chrono::milliseconds;

TEST(RetryTest, ClassifiesErrors) {
  struct Row {
    Error error;
    RetryKind kind;
  };
  // The two RequestError rows differ only in the retryable flag, which decides when neither code
  // nor status is listed. The UnknownError rows show the status deciding: 502 and 504 are retried,
  // 501 is not.
  const std::vector<Row> rows = {
      {{.code = "ProvisionedThroughputExceededException", .status_code = 400},
       RetryKind::kThrottling},
      {{.code = "ThrottlingException", .status_code = 400}, RetryKind::kThrottling},
      {{.code = "TooManyRequestsException", .status_code = 429}, RetryKind::kThrottling},
      {{.code = "RequestLimitExceeded", .status_code = 400}, RetryKind::kThrottling},
      {{.code = "LimitExceededException", .status_code = 400}, RetryKind::kThrottling},
      {{.code = "TransactionInProgressException", .status_code = 400}, RetryKind::kThrottling},
      {{.code = "SlowDown", .status_code = 503}, RetryKind::kThrottling},
      {{.code = "EC2ThrottledException", .status_code = 400}, RetryKind::kThrottling},
      {{.code = "RequestTimeout", .status_code = 400}, RetryKind::kTransient},
      {{.code = "RequestTimeoutException", .status_code = 400}, RetryKind::kTransient},
      {{.code = "InternalServerError", .status_code = 500}, RetryKind::kServerError},
      {{.code = "UnknownError", .status_code = 502}, RetryKind::kServerError},
      {{.code = "ServiceUnavailable", .status_code = 503}, RetryKind::kServerError},
      {{.code = "UnknownError", .status_code = 504}, RetryKind::kServerError},
      {{.code = "RequestError", .retryable = true}, RetryKind::kTransient},
      {{.code = "CRC32CheckFailed", .status_code = 200, .retryable = true}, RetryKind::kTransient},
      {{.code = "UnknownError", .status_code = 501}, RetryKind::kNone},
      {{.code = "ConditionalCheckFailedException", .status_code = 400}, RetryKind::kNone},
      {{.code = "ValidationException", .status_code = 400}, RetryKind::kNone},
      {{.code = "ResourceNotFoundException", .status_code = 400}, RetryKind::kNone},
      {{.code = "AccessDeniedException", .status_code = 400}, RetryKind::kNone},
      {{.code = "UnrecognizedClientException", .status_code = 400}, RetryKind::kNone},
      {{.code = "NoCredentialProviders"}, RetryKind::kNone},
      {{.code = "RequestError"}, RetryKind::kNone},
  };
  for (const Row& row : rows) {
    // The status is printed too, because several rows share a code.
    EXPECT_EQ(ClassifyError(row.error), row.kind) << row.error.code << " " << row.error.status_code;
  }
}

TEST(RetryTest, BackoffIsJitteredExponentialAndCapped) {
  struct Row {
    int retry;
    RetryKind kind;
    double random;
    milliseconds delay;
  };
  // Fractions of a millisecond are dropped: 25 * 0.5 = 12.5 gives 12, and 50 * 0.999 = 49.95 gives
  // 49. Retry 1000 checks that a huge retry number neither overflows nor passes the cap; a quarter
  // of 20000 is 5000.
  const std::vector<Row> rows = {
      {1, RetryKind::kTransient, 0.0, milliseconds(0)},
      {1, RetryKind::kTransient, 0.5, milliseconds(12)},
      {1, RetryKind::kTransient, 0.999, milliseconds(24)},
      {2, RetryKind::kServerError, 0.999, milliseconds(49)},
      {3, RetryKind::kTransient, 1.0, milliseconds(100)},
      {1, RetryKind::kThrottling, 0.5, milliseconds(250)},
      {3, RetryKind::kThrottling, 1.0, milliseconds(2000)},
      {7, RetryKind::kThrottling, 1.0, milliseconds(20000)},  // 500 ms * 64 capped at 20 s
      {1000, RetryKind::kTransient, 1.0, milliseconds(20000)},
      {1000, RetryKind::kThrottling, 0.25, milliseconds(5000)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BackoffDelay(row.retry, row.kind, row.random), row.delay)
        << row.retry << " " << row.random;
  }
}

TEST(RetryTest, QuotaRunsDryAndRefills) {
  RetryQuota quota;
  int transient_retries = 0;
  while (quota.Acquire(RetryKind::kTransient)) ++transient_retries;
  EXPECT_EQ(transient_retries, 50);  // 500 tokens at 10 each
  // The balance is 0 here, so even the lower cost of 5 is refused.
  EXPECT_FALSE(quota.Acquire(RetryKind::kThrottling));
  quota.Release(false);  // a first-try success earns one token
  // The last granted retry cost 10, but a success without retries ignores that cost and adds 1.
  EXPECT_EQ(quota.available(), 1);
  // Four more successes bring the balance to 5, exactly the price of one throttling retry.
  for (int i = 0; i < 4; ++i) quota.Release(false);
  EXPECT_TRUE(quota.Acquire(RetryKind::kThrottling));
  EXPECT_EQ(quota.available(), 0);
  quota.Release(true);  // a success after a retry gives that retry's cost back
  EXPECT_EQ(quota.available(), 5);
}

// Stands in for the clock and the random source of a run. The sleep hook captures this, so a
// Recorder must outlive each policy that holds its hooks and must not be moved meanwhile.
struct Recorder {
  std::vector<milliseconds> sleeps;
  RetryHooks Hooks(double random) {
    return {.sleep = [this](milliseconds d) { sleeps.push_back(d); },
            .random = [random] { return random; }};
  }
};

Error throttled() { return {.code = "ThrottlingException", .status_code = 400}; }

TEST(RetryTest, RetryAfterHintIsKeptWithinBounds) {
  struct Row {
    std::optional<milliseconds> hint;
    milliseconds sleep;  // backoff for the first throttling retry at random 0.5 is 250 ms
  };
  // A missing hint leaves the backoff as it is, and 1000 ms lies within the bounds. The 10 ms hint
  // is raised to the 250 ms backoff, and 600000 ms is cut to 250 + 5000 = 5250.
  const std::vector<Row> rows = {
      {std::nullopt, milliseconds(250)},
      {milliseconds(1000), milliseconds(1000)},
      {milliseconds(10), milliseconds(250)},
      {milliseconds(600000), milliseconds(5250)},
  };
  for (const Row& row : rows) {
    Recorder recorder;
    int attempts = 0;
    // Two attempts leave room for one retry, hence one recorded sleep. Without a quota, tokens
    // play no part.
    RetryPolicy policy{.max_attempts = 2, .hooks = recorder.Hooks(0.5)};
    auto result = RunWithRetries(policy, [&]() -> AttemptOutcome {
      if (++attempts == 1) return {throttled(), row.hint};
      return {HttpResponse{.status_code = 200}, std::nullopt};
    });
    ASSERT_TRUE(result.ok());
    // An assertion that stops the test, since the next line reads the first element.
    ASSERT_EQ(recorder.sleeps.size(), 1u);
    EXPECT_EQ(recorder.sleeps[0], row.sleep);
  }
}

TEST(RetryTest, ParsesRetryAfterHeader) {
  auto hint = [](std::string value) {
    return RetryAfterHint(
        HttpResponse{.status_code = 400, .headers = {{"x-amz-retry-after", value}}});
  };
  EXPECT_EQ(hint("1500"), milliseconds(1500));
  // Zero is a hint in its own right, distinct from an absent one.
  EXPECT_EQ(hint("0"), milliseconds(0));
  // The three refusals take different paths: "-5" parses but is negative, "1.5" leaves text after
  // the 1, and "soon" does not parse at all.
  EXPECT_EQ(hint("-5"), std::nullopt);
  EXPECT_EQ(hint("1.5"), std::nullopt);
  EXPECT_EQ(hint("soon"), std::nullopt);
  EXPECT_EQ(RetryAfterHint(HttpResponse{.status_code = 400}), std::nullopt);
}

TEST(RetryTest, StopsWhenTheQuotaIsEmpty) {
  RetryQuota quota;
  // Grants 100 retries at 5 tokens each, which takes the balance from 500 to 0.
  while (quota.Acquire(RetryKind::kThrottling)) {
  }
  Recorder recorder;
  int attempts = 0;
  // The limit of 4 would still allow three retries and throttling is a retried kind, so the empty
  // quota alone can end this run after one attempt.
  RetryPolicy policy{.max_attempts = 4, .hooks = recorder.Hooks(0.5), .quota = &quota};
  auto result = RunWithRetries(policy, [&]() -> AttemptOutcome {
    ++attempts;
    return {throttled(), std::nullopt};
  });
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(attempts, 1);
  // The quota is asked before the sleep, so a refused retry does not delay the caller.
  EXPECT_TRUE(recorder.sleeps.empty());
}

}  // namespace
}  // namespace quillet::aws
