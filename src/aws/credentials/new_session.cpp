// NewSession: a session from the process's environment, the shared files and the default
// credential chain.
#include <utility>

#include "aws/core/curl_transport.h"
#include "aws/core/session_parts.h"
#include "aws/credentials/default_credentials.h"
#include "aws/credentials/session_config.h"
#include "aws/session.h"

namespace quillet::aws {

base::Result<std::unique_ptr<Session>, Error> NewSession() { return NewSession(base::GetEnv); }

base::Result<std::unique_ptr<Session>, Error> NewSession(const base::EnvReader& env) {
  auto loaded = LoadSessionConfig(env);
  if (!loaded.ok()) return loaded.error();
  auto config = std::make_shared<const SessionConfig>(std::move(loaded).value());
  SessionParts parts;
  parts.settings = config->client;
  parts.transport = ProcessCurlTransport(SessionCurlOptions(config->client, env));
  parts.credentials =
      DefaultCredentialChain(ProcessProviderContext(env, std::move(config), parts.transport));
  return std::make_unique<Session>(std::move(parts));
}

}  // namespace quillet::aws
