// NewSession: a session from the process's environment, the shared files and the default
// credential chain.
#include <utility>

#include "aws/core/curl_transport.h"
#include "aws/core/session_parts.h"
#include "aws/credentials/default_credentials.h"
#include "aws/credentials/session_config.h"
#include "aws/session.h"

namespace quillet::aws {

base::Result<std::unique_ptr<Session>, Error> NewSession(std::shared_ptr<base::System> system) {
  auto loaded = LoadSessionConfig(*system);
  if (!loaded.ok()) return loaded.error();
  auto config = std::make_shared<const SessionConfig>(std::move(loaded).value());
  SessionParts parts;
  parts.settings = config->client;
  parts.clock = [system] { return system->Now(); };
  CurlOptions options = SessionCurlOptions(config->client, base::EnvironmentOf(*system));
  parts.transport = ProcessCurlTransport(options);
  // The providers reach STS and SSO through a connection of their own, so that a refresh of
  // the credentials never meets a request of the session's still on its way.
  std::shared_ptr<Transport> provider_transport = NewCurlTransport(std::move(options));
  ProviderContext context =
      ProcessProviderContext(system, std::move(config), std::move(provider_transport));
  // One set of hooks paces the session's retries and the providers'.
  parts.retry_hooks = context.retry_hooks;
  parts.credentials = DefaultCredentialChain(context);
  return std::make_unique<Session>(std::move(parts));
}

}  // namespace quillet::aws
