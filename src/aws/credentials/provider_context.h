// What the credential providers reach the world through: the environment, the session's
// configuration, the HTTP transports, the clock, the terminal and the host resolver. The
// session fills it from the process; tests put fakes and loopback servers in its place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aws/core/clock.h"
#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/credentials/session_config.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

// Shows `prompt` on the operator's terminal and gives the line typed, without its line end.
using TerminalPrompt = std::function<base::Result<std::string>(const std::string& prompt)>;

// The numeric addresses ("127.0.0.1", "::1") a host name stands for.
using HostResolver = std::function<base::Result<std::vector<std::string>>(const std::string&)>;

struct ProviderContext {
  base::EnvReader env;
  std::shared_ptr<const SessionConfig> config;
  // STS, the SSO portal and SSO-OIDC, with retries: a transport with the session's options but
  // not the session's own, which may have a request out while credentials are refreshed.
  std::shared_ptr<Transport> transport;
  // The container endpoint and the EC2 instance metadata service: short time-outs, no proxy,
  // one attempt, so that a machine without them does not wait.
  std::shared_ptr<Transport> metadata_transport;
  Clock clock;
  RetryHooks retry_hooks;  // between attempts of STS and SSO calls
  TerminalPrompt ask;      // the MFA code
  HostResolver resolve_host;
};

}  // namespace quillet::aws
