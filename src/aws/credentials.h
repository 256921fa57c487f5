// AWS credentials and the providers that find them. A provider is a real variation point
// (environment here; shared files, SSO, STS and instance metadata elsewhere); the chain asks
// its providers in order and takes the first that has credentials.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

struct Credentials {
  std::string access_key_id{};
  std::string secret_access_key{};
  std::string session_token{};                                        // empty for long-term keys
  std::optional<std::chrono::system_clock::time_point> expiration{};  // nullopt: never expires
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

// AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) and AWS_SECRET_ACCESS_KEY (or AWS_SECRET_KEY), with
// AWS_SESSION_TOKEN when set. Empty variables count as unset.
class EnvCredentialsProvider : public CredentialsProvider {
 public:
  explicit EnvCredentialsProvider(base::EnvReader env = base::GetEnv);
  std::string Name() const override;
  base::Result<Credentials, Error> Resolve() override;

 private:
  base::EnvReader env_;
};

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
