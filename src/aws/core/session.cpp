#include "aws/session.h"

#include <utility>

namespace quillet::aws {
namespace {

// Credentials this close to their expiration are fetched anew before a request.
constexpr std::chrono::minutes kExpiryMargin{1};

}  // namespace

Session::Session(SessionParts parts)
    : settings_(std::move(parts.settings)),
      transport_(std::move(parts.transport)),
      credentials_provider_(std::move(parts.credentials)),
      clock_(std::move(parts.clock)),
      retry_hooks_(std::move(parts.retry_hooks)) {
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
  RetryHooks defaults = DefaultRetryHooks();
  if (!retry_hooks_.sleep) retry_hooks_.sleep = defaults.sleep;
  if (!retry_hooks_.random) retry_hooks_.random = defaults.random;
}

base::Result<Credentials, Error> Session::GetCredentials() {
  if (credentials_ &&
      (!credentials_->expiration || Now() + kExpiryMargin < *credentials_->expiration)) {
    return *credentials_;
  }
  credentials_.reset();
  if (!credentials_provider_) {
    return Error{.code = "NoCredentialProviders", .message = "no valid providers in chain"};
  }
  auto resolved = credentials_provider_->Resolve();
  if (!resolved.ok()) {
    // The providers made their own attempts; a request does not start the search again.
    Error error = resolved.error();
    error.retryable = false;
    return error;
  }
  credentials_ = resolved.value();
  return resolved;
}

}  // namespace quillet::aws
