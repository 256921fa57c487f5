// The clock seam of the AWS client: the time used for signing requests and for judging
// whether credentials and tokens have expired. Tests pass a fixed clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillet::aws {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The end of a lifetime of `seconds` that a service granted at `now`. A lifetime longer than
// `longest` ends after `longest`: no answer pushes an expiry past what its source can grant,
// nor overflows the clock. REQUIRES: seconds > 0 and `now` a time of this century.
inline std::chrono::system_clock::time_point LifetimeEnd(std::chrono::system_clock::time_point now,
                                                         int64_t seconds,
                                                         std::chrono::seconds longest) {
  return now + std::chrono::seconds(std::min<int64_t>(seconds, longest.count()));
}

// The time `ms` milliseconds after the Unix epoch; nullopt for a time before the epoch or one
// the system clock cannot hold.
inline std::optional<std::chrono::system_clock::time_point> TimeFromEpochMilliseconds(int64_t ms) {
  using std::chrono::system_clock;
  constexpr int64_t kLast =
      std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::duration::max()).count();
  if (ms < 0 || ms > kLast) return std::nullopt;
  return system_clock::time_point(
      std::chrono::duration_cast<system_clock::duration>(std::chrono::milliseconds(ms)));
}

}  // namespace quillet::aws
