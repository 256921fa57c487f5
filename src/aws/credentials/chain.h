// The chain of credential providers: asks them in order and takes the first that has
// credentials.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "aws/core/credentials_provider.h"

namespace quillet::aws {

// Asks each provider in order. The first credentials found win; a provider's error other than
// kCredentialsNotFound ends the search with that error. When every provider has nothing the
// error is "NoCredentialProviders: no valid providers in chain" followed by one line per
// provider: a tab, its name, ": " and why it had nothing.
class ChainCredentialsProvider : public CredentialsProvider {
 public:
  explicit ChainCredentialsProvider(std::vector<std::unique_ptr<CredentialsProvider>> providers);
  std::string Name() const override;
  base::Result<Credentials, Error> Resolve() override;

 private:
  std::vector<std::unique_ptr<CredentialsProvider>> providers_;
};

}  // namespace quillet::aws
