// Resolving a session's client settings from the environment and the selected profile of the
// shared config files.
#pragma once

#include "aws/core/client_settings.h"
#include "aws/credentials/profile.h"
#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

// Reads each setting from the environment first and from the profile second: AWS_REGION,
// AWS_DEFAULT_REGION / region; AWS_CA_BUNDLE / ca_bundle; AWS_MAX_ATTEMPTS / max_attempts;
// AWS_RETRY_MODE / retry_mode; AWS_USE_FIPS_ENDPOINT / use_fips_endpoint;
// AWS_USE_DUALSTACK_ENDPOINT / use_dualstack_endpoint; AWS_ACCOUNT_ID_ENDPOINT_MODE /
// account_id_endpoint_mode (preferred, disabled or required; preferred when unset); the
// endpoint as ConfiguredEndpoint
// gives it for "dynamodb". Empty variables count as unset. Fails with code
// "ConfigurationError" on a variable that cannot be read (a boolean other than true/false,
// a count below 1, an unknown retry mode or account ID endpoint mode). The CA bundle is named,
// not read.
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env,
                                                          const ProfileSettings& profile);

// The same without shared files: the environment alone.
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env);

}  // namespace quillet::aws
