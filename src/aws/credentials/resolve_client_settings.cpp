#include "aws/credentials/resolve_client_settings.h"

#include <initializer_list>

#include "aws/credentials/setting_table.h"

namespace quillet::aws {
namespace {

std::string firstSet(std::initializer_list<std::string> values) {
  for (const std::string& value : values) {
    if (!value.empty()) return value;
  }
  return "";
}

}  // namespace

base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env,
                                                          const ProfileSettings& profile) {
  ClientSettings settings;
  settings.region = firstSet({base::GetEnvOrEmpty("AWS_REGION", env),
                              base::GetEnvOrEmpty("AWS_DEFAULT_REGION", env), profile.region});
  settings.ca_bundle = base::GetEnvOrEmpty("AWS_CA_BUNDLE", env);
  settings.ca_bundle_setting = "AWS_CA_BUNDLE";
  if (settings.ca_bundle.empty() && !profile.ca_bundle.empty()) {
    settings.ca_bundle = profile.ca_bundle;
    settings.ca_bundle_setting = "ca_bundle";
  }
  if (settings.ca_bundle.empty()) settings.ca_bundle_setting.clear();
  auto from_env = ReadEnvironmentSettings(env);
  if (!from_env.ok()) return from_env.error();
  // The environment wins over the profile, setting by setting.
  const SettingValues& first = from_env.value();
  const SettingValues& second = profile.values;
  settings.max_attempts = first.max_attempts ? first.max_attempts : second.max_attempts;
  settings.use_fips = first.use_fips.value_or(second.use_fips.value_or(false));
  settings.use_dualstack = first.use_dualstack.value_or(second.use_dualstack.value_or(false));
  settings.ignore_configured_endpoints = first.ignore_configured_endpoints.value_or(
      second.ignore_configured_endpoints.value_or(false));
  settings.account_id_endpoint_mode = first.account_id_endpoint_mode.value_or(
      second.account_id_endpoint_mode.value_or(ClientSettings::AccountIdEndpointMode::kPreferred));
  settings.endpoint_url = ConfiguredEndpoint(
      "dynamodb", profile, env, settings.ignore_configured_endpoints, &settings.endpoint_setting);
  return settings;
}

base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env) {
  return ResolveClientSettings(env, ProfileSettings{});
}

}  // namespace quillet::aws
