// Retries as the AWS SDKs' standard mode makes them: which errors are retried, exponential
// backoff with full jitter, a retry quota (token bucket) that stops retrying during an outage,
// and the service's x-amz-retry-after hint. Sleeping and randomness come from the System.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "aws/backoff.h"
#include "aws/core/http.h"
#include "aws/error.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

// DynamoDB's attempt count (first try included) when AWS_MAX_ATTEMPTS is not set.
inline constexpr int kDynamoDbMaxAttempts = 4;

enum class RetryKind {
  kNone,         // not retried: the request itself is wrong, or the caller lacks a right
  kTransient,    // connection failures, time-outs, CRC32 mismatches
  kServerError,  // HTTP 500, 502, 503, 504
  kThrottling,   // the service asks the caller to slow down
};

// How an error is retried: throttling codes first, then transient codes, HTTP statuses and
// errors that their producer marked retryable (transport failures, checksum mismatches).
RetryKind ClassifyError(const Error& error);

// The wait before retry number `retry` (1 for the second attempt): a random share of
// base * 2^(retry-1), with a base of 25 ms (500 ms for throttling), capped at 20 s.
// random is uniform in [0, 1).
std::chrono::milliseconds BackoffDelay(int retry, RetryKind kind, double random);

// The SDKs' retry quota: 500 tokens; a retry costs 5 (10 after a kTransient error); a request
// that succeeds at once earns 1 back, one that succeeds after retries returns its last cost.
class RetryQuota {
 public:
  // Takes the cost of one retry after an error of that kind; false when too few tokens are left.
  bool Acquire(RetryKind kind);
  // Books a success; retried tells whether the request needed retries.
  void Release(bool retried);
  int available() const { return available_; }

 private:
  static constexpr int kCapacity = 500;
  int available_ = kCapacity;
  int last_cost_ = 0;
};

// The hooks of a run, made here alone: `system`'s clock sleeps, and its random bytes give the
// numbers (the middle of the range when it has none, which still spaces retries out). The hooks
// keep `system` alive.
RetryHooks SystemRetryHooks(std::shared_ptr<base::System> system);

// One attempt's result, with the service's x-amz-retry-after hint when it sent one.
struct AttemptOutcome {
  base::Result<HttpResponse, Error> result;
  std::optional<std::chrono::milliseconds> retry_after;
};

struct RetryPolicy {
  int max_attempts = kDynamoDbMaxAttempts;
  RetryHooks hooks{};           // both set
  RetryQuota* quota = nullptr;  // shared by the session's requests; null: no quota
};

// Runs attempt until it succeeds, fails with an error that is not retried, the attempts run
// out, or the quota refuses a retry; gives the last result. Between attempts it sleeps for
// BackoffDelay, or for the x-amz-retry-after hint kept between that delay and 5 s more.
base::Result<HttpResponse, Error> RunWithRetries(const RetryPolicy& policy,
                                                 const std::function<AttemptOutcome()>& attempt);

// The x-amz-retry-after header of a response, in milliseconds; nullopt when absent or unreadable.
std::optional<std::chrono::milliseconds> RetryAfterHint(const HttpResponse& response);

}  // namespace quillet::aws
