// A session: the client settings and credentials found by the AWS default chain, and the
// one HTTP connection that every request of the run shares. Above the client a session is a
// handle that NewSession opens and the DynamoDB client uses; what it is made of
// (core/session_parts.h) stays inside the client. The class is core's (core/session.cpp);
// NewSession builds it with the credential chain (credentials/new_session.cpp).
#pragma once

#include <chrono>
#include <memory>

#include "aws/backoff.h"
#include "aws/error.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

struct ClientSettings;
struct Credentials;
class RetryQuota;
struct SessionParts;
class Transport;

class Session {
 public:
  explicit Session(SessionParts parts);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const ClientSettings& settings() const;
  Transport& transport();
  // The pacing of retries: the parts' hooks.
  const RetryHooks& retry_hooks() const;
  RetryQuota& retry_quota();
  // The current time by the session's clock (used for signing).
  std::chrono::system_clock::time_point Now() const;

  // The session's credentials: found by the provider at the first call, then kept until they
  // are within a minute of their expiration. A failure is not kept; the next call tries again.
  base::Result<Credentials, Error> GetCredentials();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Opens a session from the environment and the AWS shared files of `system` (read once,
// here); its credential providers reach the system through it too. Credentials are resolved
// at the first request, not here. Fails as LoadSessionConfig does.
base::Result<std::unique_ptr<Session>, Error> NewSession(std::shared_ptr<base::System> system);

}  // namespace quillet::aws
