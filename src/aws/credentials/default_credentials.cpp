#include "aws/credentials/default_credentials.h"

#include <utility>
#include <vector>

#include "aws/credentials/chain.h"
#include "aws/credentials/container_credentials.h"
#include "aws/credentials/context_provider.h"
#include "aws/credentials/env_credentials.h"
#include "aws/credentials/imds_credentials.h"
#include "aws/credentials/metadata_credentials.h"
#include "aws/credentials/profile_credentials.h"
#include "aws/credentials/web_identity_credentials.h"
#include "base/text.h"

namespace quillet::aws {

std::unique_ptr<CredentialsProvider> DefaultCredentialChain(const ProviderContext& context) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(std::make_unique<EnvCredentialsProvider>(
      context.env(), [system = context.system] { return system->Now(); }));
  auto add = [&](std::string name, ContextProvider::Resolver resolve) {
    providers.push_back(std::make_unique<ContextProvider>(std::move(name), resolve, context));
  };
  add("web identity", WebIdentityEnvCredentials);
  add("profile \"" + base::EscapeControls(context.config->profile.name) + "\"", ProfileCredentials);
  add("container", ContainerCredentials);
  add("EC2 instance metadata", ImdsCredentials);
  return std::make_unique<ChainCredentialsProvider>(std::move(providers));
}

ProviderContext ProcessProviderContext(std::shared_ptr<base::System> system,
                                       std::shared_ptr<const SessionConfig> config,
                                       std::shared_ptr<Transport> transport) {
  std::shared_ptr<Transport> metadata_transport = NewMetadataTransport(config->client);
  RetryHooks retry_hooks = SystemRetryHooks(system);
  return ProviderContext{
      .system = std::move(system),
      .config = std::move(config),
      .transport = std::move(transport),
      .metadata_transport = std::move(metadata_transport),
      .retry_hooks = std::move(retry_hooks),
  };
}

}  // namespace quillet::aws
