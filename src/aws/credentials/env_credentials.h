// Credentials from environment variables, the first source the default chain asks.
#pragma once

#include <string>

#include "aws/core/clock.h"
#include "aws/core/credentials_provider.h"
#include "base/env.h"

namespace quillet::aws {

// AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) and AWS_SECRET_ACCESS_KEY (or AWS_SECRET_KEY), with
// AWS_SESSION_TOKEN (or the older AWS_SECURITY_TOKEN) and AWS_CREDENTIAL_EXPIRATION when set.
// Empty variables count as unset. No key ID is kCredentialsNotFound; a key ID without its
// secret, an expiration that is not RFC 3339 or that `now` has passed is
// "InvalidCredentials", naming the variable: the chain stops there rather than sign as someone
// else.
class EnvCredentialsProvider : public CredentialsProvider {
 public:
  EnvCredentialsProvider(base::EnvReader env, Clock now);
  std::string Name() const override;
  base::Result<Credentials, Error> Resolve() override;

 private:
  base::EnvReader env_;
  Clock now_;
};

}  // namespace quillet::aws
