// One call to an AWS service that the credential providers use (STS, the SSO portal,
// SSO-OIDC): a request made afresh for each attempt, retried as the SDKs' standard mode does,
// and an answer outside 2xx turned into the service's error.
#pragma once

#include <functional>

#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// Attempts a call at most this many times (the SDKs' standard mode).
inline constexpr int kServiceCallAttempts = 3;

struct ServiceCall {
  // Makes the request of one attempt, signed at that moment when the service needs it.
  std::function<base::Result<HttpRequest, Error>()> make_request;
  // The error that an answer with a status outside 200-299 stands for; it should carry the
  // status code and request ID, and never a secret.
  std::function<Error(const HttpResponse&)> decode_error;
};

// Sends the call over `transport`, retrying transport failures, throttling and 5xx answers.
// `hooks` pace the attempts (SystemRetryHooks; both set). Gives the first 2xx answer, or the last
// error.
base::Result<HttpResponse, Error> CallService(Transport& transport, const RetryHooks& hooks,
                                              const ServiceCall& call);

}  // namespace quillet::aws
