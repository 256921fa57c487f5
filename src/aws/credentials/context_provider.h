// A credentials provider made of a name and a function of the provider context: the form of
// each provider of the default chain that reads the world through the context (web identity,
// profile, container endpoint, instance metadata).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/provider_context.h"

namespace quillet::aws {

class ContextProvider : public CredentialsProvider {
 public:
  using Resolver = std::function<base::Result<Credentials, Error>(const ProviderContext&)>;

  // A provider called `name` whose Resolve() is resolve(context).
  ContextProvider(std::string name, Resolver resolve, ProviderContext context)
      : name_(std::move(name)), resolve_(std::move(resolve)), context_(std::move(context)) {}

  std::string Name() const override { return name_; }
  base::Result<Credentials, Error> Resolve() override { return resolve_(context_); }

 private:
  std::string name_;
  Resolver resolve_;
  ProviderContext context_;
};

}  // namespace quillet::aws
