// A session: the client settings and credentials found by the AWS default chain, and the
// one HTTP connection that every request of the run shares. The class is core's
// (core/session.cpp); NewSession builds it with the credential chain
// (credentials/new_session.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "aws/core/client_settings.h"
#include "aws/core/clock.h"
#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

// What a session is made of. NewSession fills it from the process; tests inject their own.
struct SessionParts {
  ClientSettings settings;
  std::shared_ptr<Transport> transport;
  std::unique_ptr<CredentialsProvider> credentials;
  Clock clock;             // null: the system clock
  RetryHooks retry_hooks;  // a null member: the default one
};

class Session {
 public:
  explicit Session(SessionParts parts);

  const ClientSettings& settings() const { return settings_; }
  Transport& transport() { return *transport_; }
  const RetryHooks& retry_hooks() const { return retry_hooks_; }
  RetryQuota& retry_quota() { return retry_quota_; }
  // The current time by the session's clock (used for signing).
  std::chrono::system_clock::time_point Now() const { return clock_(); }

  // The session's credentials: found by the provider at the first call, then kept until they
  // are within a minute of their expiration. A failure is not kept; the next call tries again.
  base::Result<Credentials, Error> GetCredentials();

 private:
  ClientSettings settings_;
  std::shared_ptr<Transport> transport_;
  std::unique_ptr<CredentialsProvider> credentials_provider_;
  Clock clock_;
  RetryHooks retry_hooks_;
  RetryQuota retry_quota_;
  std::optional<Credentials> credentials_;
};

// Opens a session from the environment and the AWS shared files (read once, here).
// Credentials are resolved at the first request, not here. Fails as LoadSessionConfig does.
base::Result<std::unique_ptr<Session>, Error> NewSession();

// The same, reading the environment through env.
base::Result<std::unique_ptr<Session>, Error> NewSession(const base::EnvReader& env);

}  // namespace quillet::aws
