// The AWS client settings of a session, resolved once from the environment and the selected
// profile of the shared config files into plain data that the rest of the client reads.
#pragma once

#include <optional>
#include <string>

#include "aws/error.h"
#include "aws/profile.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

struct ClientSettings {
  std::string region{};                 // AWS_REGION, AWS_DEFAULT_REGION, region; may be empty
  std::string endpoint_url{};           // configured DynamoDB endpoint; empty: AWS's own
  std::optional<int> max_attempts{};    // nullopt: the service's default
  std::string retry_mode = "standard";  // standard, adaptive or legacy
  std::string ca_bundle{};              // a PEM file; empty: the system's trust store
  bool use_fips = false;
  bool use_dualstack = false;
};

// Reads each setting from the environment first and from the profile second: AWS_REGION,
// AWS_DEFAULT_REGION / region; AWS_CA_BUNDLE / ca_bundle; AWS_MAX_ATTEMPTS / max_attempts;
// AWS_RETRY_MODE / retry_mode; AWS_USE_FIPS_ENDPOINT / use_fips_endpoint;
// AWS_USE_DUALSTACK_ENDPOINT / use_dualstack_endpoint; the endpoint as ConfiguredEndpoint
// gives it for "dynamodb". Empty variables count as unset. Fails with code
// "ConfigurationError" on a variable that cannot be read (a boolean other than true/false,
// a count below 1, an unknown retry mode).
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env,
                                                          const ProfileSettings& profile);

// The same without shared files: the environment alone.
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env);

}  // namespace quillet::aws
