#include "aws/session.h"

#include <cassert>
#include <optional>
#include <utility>

#include "aws/core/session_parts.h"

namespace quillet::aws {
namespace {

// Credentials this close to their expiration are fetched anew before a request.
constexpr std::chrono::minutes kExpiryMargin{1};

}  // namespace

struct Session::State {
  SessionParts parts;
  RetryQuota retry_quota;
  std::optional<Credentials> credentials;
};

Session::Session(SessionParts parts) : state_(std::make_unique<State>()) {
  state_->parts = std::move(parts);
  SessionParts& own = state_->parts;
  if (!own.clock) own.clock = [] { return std::chrono::system_clock::now(); };
  // No hook stands in for a missing one: a half-filled set would mix a test's and the system's.
  assert(own.retry_hooks.sleep && own.retry_hooks.random && "SessionParts needs both retry hooks");
}

Session::~Session() = default;

const ClientSettings& Session::settings() const { return state_->parts.settings; }
Transport& Session::transport() { return *state_->parts.transport; }
const RetryHooks& Session::retry_hooks() const { return state_->parts.retry_hooks; }
RetryQuota& Session::retry_quota() { return state_->retry_quota; }
std::chrono::system_clock::time_point Session::Now() const { return state_->parts.clock(); }

base::Result<Credentials, Error> Session::GetCredentials() {
  std::optional<Credentials>& kept = state_->credentials;
  if (kept && (!kept->expiration || Now() + kExpiryMargin < *kept->expiration)) return *kept;
  kept.reset();
  CredentialsProvider* provider = state_->parts.credentials.get();
  if (!provider) {
    return Error{.code = "NoCredentialProviders", .message = "no valid providers in chain"};
  }
  auto resolved = provider->Resolve();
  if (!resolved.ok()) {
    // The providers made their own attempts; a request does not start the search again.
    Error error = resolved.error();
    error.retryable = false;
    return error;
  }
  kept = resolved.value();
  return resolved;
}

}  // namespace quillet::aws
