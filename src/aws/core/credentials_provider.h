// AWS credentials and the interface of what finds them. A provider is a real variation point:
// environment keys, shared files, SSO, STS, instance metadata; the session asks one provider
// (the default chain) and keeps what it gives until it expires.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

struct Credentials {
  std::string access_key_id{};
  std::string secret_access_key{};
  std::string session_token{};                                        // empty for long-term keys
  std::optional<std::chrono::system_clock::time_point> expiration{};  // nullopt: never expires
  // The AWS account the credentials belong to, where their source names it; "" otherwise.
  // DynamoDB requests go to the account's own endpoint when it is known.
  std::string account_id{};
};

// The error code by which a provider says it has nothing to offer (as opposed to finding a
// source of credentials that then fails); the chain moves on to its next provider.
inline constexpr char kCredentialsNotFound[] = "CredentialsNotFound";

class CredentialsProvider {
 public:
  virtual ~CredentialsProvider() = default;
  // A short name for diagnostics, such as "environment".
  virtual std::string Name() const = 0;
  // Finds credentials. Fails with code kCredentialsNotFound and a one-line message saying what
  // was looked at when the provider has none; with any other error when a source it found
  // failed. Error texts never hold a secret.
  virtual base::Result<Credentials, Error> Resolve() = 0;
};

}  // namespace quillet::aws
