#include "aws/client_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "aws/str_cat.h"

namespace quillet::aws {
namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Error badSetting(std::string_view name, std::string_view value, std::string_view expected) {
  return Error{.code = "ConfigurationError",
               .message = StrCat({name, " must be ", expected, ", not \"", value, "\""})};
}

// Reads a true/false variable into out; leaves out alone when the variable is unset.
std::optional<Error> readBool(const base::EnvReader& env, std::string_view name, bool& out) {
  std::string value = base::GetEnvOrEmpty(name, env);
  if (value.empty()) return std::nullopt;
  std::string lower = lowerCase(value);
  if (lower != "true" && lower != "false") return badSetting(name, value, "true or false");
  out = lower == "true";
  return std::nullopt;
}

std::optional<Error> readMaxAttempts(const base::EnvReader& env, ClientSettings& settings) {
  std::string value = base::GetEnvOrEmpty("AWS_MAX_ATTEMPTS", env);
  if (value.empty()) return std::nullopt;
  int attempts = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), attempts);
  if (ec != std::errc() || end != value.data() + value.size() || attempts < 1) {
    return badSetting("AWS_MAX_ATTEMPTS", value, "a whole number of at least 1");
  }
  settings.max_attempts = attempts;
  return std::nullopt;
}

std::optional<Error> readRetryMode(const base::EnvReader& env, ClientSettings& settings) {
  std::string value = base::GetEnvOrEmpty("AWS_RETRY_MODE", env);
  if (value.empty()) return std::nullopt;
  std::string lower = lowerCase(value);
  if (lower != "standard" && lower != "adaptive" && lower != "legacy") {
    return badSetting("AWS_RETRY_MODE", value, "standard, adaptive or legacy");
  }
  settings.retry_mode = lower;
  return std::nullopt;
}

}  // namespace

base::Result<ClientSettings, Error> ResolveClientSettings(const base::EnvReader& env) {
  ClientSettings settings;
  settings.region = base::GetEnvOrEmpty("AWS_REGION", env);
  settings.ca_bundle = base::GetEnvOrEmpty("AWS_CA_BUNDLE", env);
  bool ignore_endpoints = false;
  for (auto error : {readBool(env, "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", ignore_endpoints),
                     readBool(env, "AWS_USE_FIPS_ENDPOINT", settings.use_fips),
                     readBool(env, "AWS_USE_DUALSTACK_ENDPOINT", settings.use_dualstack),
                     readMaxAttempts(env, settings), readRetryMode(env, settings)}) {
    if (error) return *error;
  }
  if (!ignore_endpoints) {
    settings.endpoint_url = base::GetEnvOrEmpty("AWS_ENDPOINT_URL_DYNAMODB", env);
    if (settings.endpoint_url.empty()) {
      settings.endpoint_url = base::GetEnvOrEmpty("AWS_ENDPOINT_URL", env);
    }
  }
  return settings;
}

}  // namespace quillet::aws
