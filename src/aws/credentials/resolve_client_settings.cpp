#include "aws/credentials/resolve_client_settings.h"

#include <charconv>

#include "aws/core/str_cat.h"
#include "base/ascii.h"

namespace quillet::aws {
namespace {

Error badSetting(std::string_view name, std::string_view value, std::string_view expected) {
  return Error{.code = "ConfigurationError",
               .message = StrCat({name, " must be ", expected, ", not \"", value, "\""})};
}

// Reads a true/false variable into out; when it is unset, takes the profile's value if any.
base::Result<void, Error> readBool(const base::EnvReader& env, std::string_view name,
                                   std::optional<bool> from_profile, bool& out) {
  std::string value = base::GetEnvOrEmpty(name, env);
  if (value.empty()) {
    if (from_profile) out = *from_profile;
    return {};
  }
  std::string lower = base::AsciiLower(value);
  if (lower != "true" && lower != "false") return badSetting(name, value, "true or false");
  out = lower == "true";
  return {};
}

base::Result<void, Error> readMaxAttempts(const base::EnvReader& env,
                                          const ProfileSettings& profile,
                                          ClientSettings& settings) {
  std::string value = base::GetEnvOrEmpty("AWS_MAX_ATTEMPTS", env);
  if (value.empty()) {
    settings.max_attempts = profile.max_attempts;
    return {};
  }
  int attempts = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), attempts);
  if (ec != std::errc() || end != value.data() + value.size() || attempts < 1) {
    return badSetting("AWS_MAX_ATTEMPTS", value, "a whole number of at least 1");
  }
  settings.max_attempts = attempts;
  return {};
}

base::Result<void, Error> readRetryMode(const base::EnvReader& env, const ProfileSettings& profile,
                                        ClientSettings& settings) {
  std::string value = base::GetEnvOrEmpty("AWS_RETRY_MODE", env);
  if (value.empty()) {
    if (!profile.retry_mode.empty()) settings.retry_mode = profile.retry_mode;
    return {};
  }
  std::string lower = base::AsciiLower(value);
  if (lower != "standard" && lower != "adaptive" && lower != "legacy") {
    return badSetting("AWS_RETRY_MODE", value, "standard, adaptive or legacy");
  }
  settings.retry_mode = lower;
  return {};
}

base::Result<void, Error> readAccountIdEndpointMode(const base::EnvReader& env,
                                                    const ProfileSettings& profile,
                                                    ClientSettings& settings) {
  using Mode = ClientSettings::AccountIdEndpointMode;
  std::string value = base::GetEnvOrEmpty("AWS_ACCOUNT_ID_ENDPOINT_MODE", env);
  std::string lower = base::AsciiLower(value.empty() ? profile.account_id_endpoint_mode : value);
  if (lower.empty() || lower == "preferred") {
    settings.account_id_endpoint_mode = Mode::kPreferred;
  } else if (lower == "disabled") {
    settings.account_id_endpoint_mode = Mode::kDisabled;
  } else if (lower == "required") {
    settings.account_id_endpoint_mode = Mode::kRequired;
  } else {
    return badSetting("AWS_ACCOUNT_ID_ENDPOINT_MODE", value, "preferred, disabled or required");
  }
  return {};
}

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
  bool ignore_endpoints = false;
  for (auto error :
       {readBool(env, "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS",
                 profile.ignore_configured_endpoint_urls, ignore_endpoints),
        readBool(env, "AWS_USE_FIPS_ENDPOINT", profile.use_fips_endpoint, settings.use_fips),
        readBool(env, "AWS_USE_DUALSTACK_ENDPOINT", profile.use_dualstack_endpoint,
                 settings.use_dualstack),
        readMaxAttempts(env, profile, settings), readRetryMode(env, profile, settings),
        readAccountIdEndpointMode(env, profile, settings)}) {
    if (!error.ok()) return error.error();
  }
  settings.endpoint_url = ConfiguredEndpoint("dynamodb", profile, env, &settings.endpoint_setting);
  return settings;
}

base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env) {
  return ResolveClientSettings(env, ProfileSettings{});
}

}  // namespace quillet::aws
