// Pacing of repeated attempts: the sleep and randomness seams of the client's retries, and the
// jittered exponential delay they wait. Public so that work above the client that repeats
// itself (a read-change-write that lost a race) paces its rounds the same way.
#pragma once

#include <chrono>
#include <functional>

namespace quillet::aws {

struct RetryHooks {
  std::function<void(std::chrono::milliseconds)> sleep{};  // waits between attempts
  std::function<double()> random{};                        // uniform in [0, 1)
};

// Exponential backoff with full jitter: a random share of base * 2^(retry-1), capped at cap.
// random is uniform in [0, 1).
std::chrono::milliseconds JitteredDelay(int retry, std::chrono::milliseconds base,
                                        std::chrono::milliseconds cap, double random);

}  // namespace quillet::aws
