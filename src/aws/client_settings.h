// The AWS client settings of a session, resolved once from the environment (and, later, from
// the shared config files) into plain data that the rest of the client reads.
#pragma once

#include <optional>
#include <string>

#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

struct ClientSettings {
  std::string region{};                 // AWS_REGION; empty when unset
  std::string endpoint_url{};           // configured DynamoDB endpoint; empty: AWS's own
  std::optional<int> max_attempts{};    // AWS_MAX_ATTEMPTS; nullopt: the service's default
  std::string retry_mode = "standard";  // AWS_RETRY_MODE: standard, adaptive or legacy
  std::string ca_bundle{};              // AWS_CA_BUNDLE; empty: the system's trust store
  bool use_fips = false;                // AWS_USE_FIPS_ENDPOINT
  bool use_dualstack = false;           // AWS_USE_DUALSTACK_ENDPOINT
};

// Reads the settings from the environment: AWS_ENDPOINT_URL_DYNAMODB, then AWS_ENDPOINT_URL
// (both ignored when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is true), and the variables named
// above. Empty variables count as unset. Fails with code "ConfigurationError" on a value that
// cannot be read (a boolean other than true/false, a count below 1, an unknown retry mode).
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env);

}  // namespace quillet::aws
