// What the credential providers reach the world through: the system (files, helpers, the
// terminal, the host resolver, the clock and the environment), the session's configuration and
// the HTTP transports. The session fills it from the process; tests put the in-memory system
// and loopback servers in its place.
#pragma once

#include <chrono>
#include <memory>

#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/credentials/session_config.h"
#include "base/env.h"
#include "base/system.h"

namespace quillet::aws {

struct ProviderContext {
  std::shared_ptr<base::System> system;
  std::shared_ptr<const SessionConfig> config;
  // STS, the SSO portal and SSO-OIDC, with retries: a transport with the session's options but
  // not the session's own, which may have a request out while credentials are refreshed.
  std::shared_ptr<Transport> transport;
  // The container endpoint and the EC2 instance metadata service: short time-outs, no proxy,
  // one attempt, so that a machine without them does not wait.
  std::shared_ptr<Transport> metadata_transport;
  RetryHooks retry_hooks;  // between attempts of STS and SSO calls

  // The system's environment, valid while the context lives.
  base::EnvReader env() const { return base::EnvironmentOf(*system); }
  // The current time by the system's clock.
  std::chrono::system_clock::time_point clock() const { return system->Now(); }
};

}  // namespace quillet::aws
