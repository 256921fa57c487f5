// The clock seam of the AWS client: the time used for signing requests and for judging
// whether credentials and tokens have expired. Tests pass a fixed clock.
#pragma once

#include <chrono>
#include <functional>

namespace quillet::aws {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The system's wall clock.
inline Clock SystemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

}  // namespace quillet::aws
