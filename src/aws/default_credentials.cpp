#include "aws/default_credentials.h"

#include <vector>

namespace quillet::aws {

std::unique_ptr<CredentialsProvider> DefaultCredentialChain(const base::EnvReader& env,
                                                            const ClientSettings& /*settings*/) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(std::make_unique<EnvCredentialsProvider>(env));
  return std::make_unique<ChainCredentialsProvider>(std::move(providers));
}

}  // namespace quillet::aws
