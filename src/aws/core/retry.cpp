/*
 * Decides whether a failed attempt is tried again and how long to wait first. RunWithRetries
 * drives the rest: ClassifyError gives the error's kind, the attempt limit or the quota may end
 * the run, and the kind then sets both the token cost and the base of the backoff. Random numbers
 * and sleeping come in through the policy's hooks, so the delay arithmetic itself is
 * deterministic.
 */
#include "aws/core/retry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace quillet::aws {
namespace {

using std::chrono::milliseconds;

constexpr std::array<std::string_view, 13> kThrottlingCodes = {
    "ProvisionedThroughputExceededException",
    "ThrottlingException",
    "Throttling",
    "ThrottledException",
    "RequestThrottledException",
    "TooManyRequestsException",
    "RequestLimitExceeded",
    "LimitExceededException",
    "TransactionInProgressException",
    "BandwidthLimitExceeded",
    "SlowDown",
    "PriorRequestNotComplete",
    "EC2ThrottledException",
};

constexpr std::array<std::string_view, 2> kTransientCodes = {"RequestTimeout",
                                                             "RequestTimeoutException"};

constexpr std::array<int, 4> kTransientStatuses = {500, 502, 503, 504};

constexpr milliseconds kTransientBase{25};
constexpr milliseconds kThrottlingBase{500};
constexpr milliseconds kMaxBackoff{20000};
constexpr milliseconds kMaxRetryAfterExtra{5000};

template <typename List, typename T>
bool contains(const List& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The hint can lengthen the wait but not shorten it below the backoff.
milliseconds retryDelay(int retry, RetryKind kind, double random,
                        std::optional<milliseconds> retry_after) {
  milliseconds backoff = BackoffDelay(retry, kind, random);
  if (!retry_after) return backoff;
  return std::clamp(*retry_after, backoff, backoff + kMaxRetryAfterExtra);
}

}  // namespace

// The order matters when code and status disagree: SlowDown with status 503 counts as throttling,
// so its backoff starts from 500 ms instead of 25 ms.
RetryKind ClassifyError(const Error& error) {
  if (contains(kThrottlingCodes, error.code)) return RetryKind::kThrottling;
  if (contains(kTransientCodes, error.code)) return RetryKind::kTransient;
  if (contains(kTransientStatuses, error.status_code)) return RetryKind::kServerError;
  return error.retryable ? RetryKind::kTransient : RetryKind::kNone;
}

milliseconds BackoffDelay(int retry, RetryKind kind, double random) {
  // Server errors share the 25 ms base with transient ones, though their retry costs 5 tokens
  // rather than 10.
  milliseconds base = kind == RetryKind::kThrottling ? kThrottlingBase : kTransientBase;
  return JitteredDelay(retry, base, kMaxBackoff, random);
}

milliseconds JitteredDelay(int retry, milliseconds base, milliseconds cap, double random) {
  // 2^(retry-1) without overflow: past 2^20 every base is beyond the cap already.
  int exponent = std::clamp(retry - 1, 0, 20);
  // Retry 3 with a 25 ms base gives 25 * 4 = 100 ms; retry 7 with a 500 ms base gives 32000 ms,
  // cut to 20000.
  milliseconds ceiling = std::min(base * (int64_t{1} << exponent), cap);
  double share = std::clamp(random, 0.0, 1.0);
  // The cast drops the fraction, so half of 25 ms is 12 ms.
  return milliseconds(static_cast<int64_t>(share * static_cast<double>(ceiling.count())));
}

bool RetryQuota::Acquire(RetryKind kind) {
  int cost = kind == RetryKind::kTransient ? 10 : 5;
  // A refusal changes neither the balance nor last_cost_.
  if (available_ < cost) return false;
  available_ -= cost;
  last_cost_ = cost;
  return true;
}

void RetryQuota::Release(bool retried) {
  // Just the latest cost comes back: after two throttling retries, a success returns 5 of the 10
  // tokens spent. The balance stops at kCapacity.
  available_ = std::min(kCapacity, available_ + (retried ? last_cost_ : 1));
  last_cost_ = 0;
}

RetryHooks SystemRetryHooks(std::shared_ptr<base::System> system) {
  return RetryHooks{
      .sleep = [system](milliseconds delay) { system->Sleep(delay); },
      .random =
          [system] {
            // 53 random bits make a double in [0, 1).
            uint64_t word = 0;
            if (!system->RandomBytes({reinterpret_cast<unsigned char*>(&word), sizeof word}).ok()) {
              return 0.5;
            }
            // The shift keeps 53 bits, which a double holds exactly, so the result cannot round up
            // to 1.
            return static_cast<double>(word >> 11) * 0x1p-53;
          },
  };
}

std::optional<milliseconds> RetryAfterHint(const HttpResponse& response) {
  const std::string* value = FindHeader(response.headers, "x-amz-retry-after");
  if (value == nullptr) return std::nullopt;
  int64_t ms = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), ms);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "1.5";
  // a number too large for 64 bits is reported in ec.
  if (ec != std::errc() || end != value->data() + value->size() || ms < 0) return std::nullopt;
  return milliseconds(ms);
}

base::Result<HttpResponse, Error> RunWithRetries(const RetryPolicy& policy,
                                                 const std::function<AttemptOutcome()>& attempt) {
  for (int number = 1;; ++number) {
    AttemptOutcome outcome = attempt();
    if (outcome.result.ok()) {
      if (policy.quota != nullptr) policy.quota->Release(number > 1);
      return std::move(outcome.result);
    }
    RetryKind kind = ClassifyError(outcome.result.error());
    // number counts attempts already made, so a limit of 4 allows three retries. This test comes
    // before Acquire, so the last failure takes no tokens.
    if (kind == RetryKind::kNone || number >= policy.max_attempts) return outcome.result;
    if (policy.quota != nullptr && !policy.quota->Acquire(kind)) return outcome.result;
    policy.hooks.sleep(retryDelay(number, kind, policy.hooks.random(), outcome.retry_after));
  }
}

}  // namespace quillet::aws
