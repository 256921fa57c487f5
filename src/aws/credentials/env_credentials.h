// Credentials from environment variables, the first source the default chain asks.
#pragma once

#include <string>

#include "aws/core/credentials_provider.h"
#include "base/env.h"

namespace quillet::aws {

// AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) and AWS_SECRET_ACCESS_KEY (or AWS_SECRET_KEY), with
// AWS_SESSION_TOKEN when set. Empty variables count as unset.
class EnvCredentialsProvider : public CredentialsProvider {
 public:
  explicit EnvCredentialsProvider(base::EnvReader env);
  std::string Name() const override;
  base::Result<Credentials, Error> Resolve() override;

 private:
  base::EnvReader env_;
};

}  // namespace quillet::aws
