// The chain of credential providers: asks them in order and takes the first that has
// credentials.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aws/core/credentials_provider.h"

namespace quillet::aws {

// Whether credentials can be sent. Keys and tokens holding a control character (a line break
// would start a header line of its own) fail with "InvalidCredentials", naming the source and
// the member, never the value. Every provider's credentials pass here before use.
base::Result<void, Error> CheckCredentials(const Credentials& credentials, std::string_view source);

// Asks each provider in order. The first credentials found win, once CheckCredentials passes; a
// provider's error other than kCredentialsNotFound ends the search with that error. When every
// provider has nothing the error is "NoCredentialProviders: no valid providers in chain" followed
// by one line per provider: a tab, its name, ": " and why it had nothing.
class ChainCredentialsProvider : public CredentialsProvider {
 public:
  explicit ChainCredentialsProvider(std::vector<std::unique_ptr<CredentialsProvider>> providers);
  std::string Name() const override;
  base::Result<Credentials, Error> Resolve() override;

 private:
  std::vector<std::unique_ptr<CredentialsProvider>> providers_;
};

}  // namespace quillet::aws
