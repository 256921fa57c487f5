// The client settings that both the environment and a profile may hold, in one table: each
// has its variable, its profile key, one parser and one refusal,
// "<where> must be <expected>, not "<value>"" (the value with its control characters escaped).
#pragma once

#include <optional>

#include "aws/core/client_settings.h"
#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

struct Profile;

// The values one source gives; nullopt where it gives none. retry_mode is checked but not
// carried: every retry follows the standard mode.
struct SettingValues {
  std::optional<int> max_attempts{};
  std::optional<bool> use_fips{};
  std::optional<bool> use_dualstack{};
  std::optional<bool> ignore_configured_endpoints{};
  std::optional<ClientSettings::AccountIdEndpointMode> account_id_endpoint_mode{};
};

// The settings of the environment (AWS_MAX_ATTEMPTS, AWS_RETRY_MODE, AWS_USE_FIPS_ENDPOINT,
// AWS_USE_DUALSTACK_ENDPOINT, AWS_IGNORE_CONFIGURED_ENDPOINT_URLS,
// AWS_ACCOUNT_ID_ENDPOINT_MODE); an empty variable counts as unset. Fails with
// "ConfigurationError" naming the variable.
base::Result<SettingValues, Error> ReadEnvironmentSettings(const base::EnvReader& env);

// The same settings of a profile, by their keys (max_attempts, retry_mode, ...). Fails with
// "ConfigurationError" naming the profile and the key.
base::Result<SettingValues, Error> ReadProfileSettingValues(const Profile& profile);

}  // namespace quillet::aws
