/*
 * Runs one service call through RunWithRetries, building the request inside the attempt so that
 * each retry sends a fresh one.
 */
#include "aws/core/service_call.h"

namespace quillet::aws {

base::Result<HttpResponse, Error> CallService(Transport& transport, const RetryHooks& hooks,
                                              const ServiceCall& call) {
  RetryPolicy policy{.max_attempts = kServiceCallAttempts, .hooks = hooks, .quota = nullptr};
  return RunWithRetries(policy, [&]() -> AttemptOutcome {
    auto request = call.make_request();
    // A request that cannot be built is classified like other failures, so it is tried again when
    // its error counts as retryable.
    if (!request.ok()) return {request.error(), std::nullopt};
    auto response = transport.Send(request.value());
    if (!response.ok()) return {response.error(), std::nullopt};
    int status = response.value().status_code;
    if (status < 200 || status > 299) {
      return {call.decode_error(response.value()), RetryAfterHint(response.value())};
    }
    return {std::move(response), std::nullopt};
  });
}

}  // namespace quillet::aws
