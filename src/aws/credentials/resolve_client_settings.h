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
// AWS_DEFAULT_REGION / region; AWS_CA_BUNDLE / ca_bundle; the settings of the table in
// setting_table.h (max attempts, FIPS, dual-stack, ignoring configured endpoints, the account
// ID endpoint mode: preferred when unset); the endpoint as ConfiguredEndpoint gives it for
// "dynamodb". Empty variables count as unset. Fails with code "ConfigurationError" on a
// variable that cannot be read. The CA bundle is named, not read.
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env,
                                                          const ProfileSettings& profile);

// The same without shared files: the environment alone.
base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env);

}  // namespace quillet::aws
