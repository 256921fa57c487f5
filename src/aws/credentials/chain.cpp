#include "aws/credentials/chain.h"

#include <utility>

namespace quillet::aws {

ChainCredentialsProvider::ChainCredentialsProvider(
    std::vector<std::unique_ptr<CredentialsProvider>> providers)
    : providers_(std::move(providers)) {}

std::string ChainCredentialsProvider::Name() const { return "chain"; }

base::Result<Credentials, Error> ChainCredentialsProvider::Resolve() {
  std::string message = "no valid providers in chain";
  for (const auto& provider : providers_) {
    auto credentials = provider->Resolve();
    if (credentials.ok()) return credentials;
    if (credentials.error().code != kCredentialsNotFound) return credentials.error();
    message += "\n\t" + provider->Name() + ": " + credentials.error().message;
  }
  return Error{.code = "NoCredentialProviders", .message = std::move(message)};
}

}  // namespace quillet::aws
