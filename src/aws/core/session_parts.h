// What a session is made of: the settings, the transport, the credential provider and the
// seams for time and retries. NewSession fills it from the process; tests inject their own.
#pragma once

#include <memory>

#include "aws/backoff.h"
#include "aws/core/client_settings.h"
#include "aws/core/clock.h"
#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/session.h"

namespace quillet::aws {

struct SessionParts {
  ClientSettings settings;
  std::shared_ptr<Transport> transport;
  std::unique_ptr<CredentialsProvider> credentials;
  Clock clock;             // null: the system clock
  RetryHooks retry_hooks;  // both set: SystemRetryHooks, or a test's own
};

}  // namespace quillet::aws
