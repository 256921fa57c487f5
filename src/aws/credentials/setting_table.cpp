#include "aws/credentials/setting_table.h"

#include <charconv>
#include <functional>
#include <string>
#include <string_view>

#include "aws/credentials/profile.h"
#include "base/ascii.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

using Mode = ClientSettings::AccountIdEndpointMode;

// Each parser takes the value lower-cased and gives false when it cannot read it.
using Parser = bool (*)(std::string_view lower, SettingValues& out);

template <std::optional<bool> SettingValues::*kMember>
bool parseBool(std::string_view lower, SettingValues& out) {
  if (lower != "true" && lower != "false") return false;
  out.*kMember = lower == "true";
  return true;
}

bool parseMaxAttempts(std::string_view text, SettingValues& out) {
  int attempts = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), attempts);
  if (ec != std::errc() || end != text.data() + text.size() || attempts < 1) return false;
  out.max_attempts = attempts;
  return true;
}

bool checkRetryMode(std::string_view lower, SettingValues&) {
  return lower == "legacy" || lower == "standard" || lower == "adaptive";
}

bool parseAccountIdEndpointMode(std::string_view lower, SettingValues& out) {
  if (lower == "preferred") {
    out.account_id_endpoint_mode = Mode::kPreferred;
  } else if (lower == "disabled") {
    out.account_id_endpoint_mode = Mode::kDisabled;
  } else if (lower == "required") {
    out.account_id_endpoint_mode = Mode::kRequired;
  } else {
    return false;
  }
  return true;
}

struct Setting {
  std::string_view variable;
  std::string_view key;
  Parser parse;
  std::string_view expected;
};

constexpr Setting kSettings[] = {
    {"AWS_MAX_ATTEMPTS", "max_attempts", parseMaxAttempts, "a positive integer"},
    {"AWS_RETRY_MODE", "retry_mode", checkRetryMode, "legacy, standard or adaptive"},
    {"AWS_USE_FIPS_ENDPOINT", "use_fips_endpoint", parseBool<&SettingValues::use_fips>,
     "true or false"},
    {"AWS_USE_DUALSTACK_ENDPOINT", "use_dualstack_endpoint",
     parseBool<&SettingValues::use_dualstack>, "true or false"},
    {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "ignore_configured_endpoint_urls",
     parseBool<&SettingValues::ignore_configured_endpoints>, "true or false"},
    {"AWS_ACCOUNT_ID_ENDPOINT_MODE", "account_id_endpoint_mode", parseAccountIdEndpointMode,
     "preferred, disabled or required"},
};

// Reads every setting whose value `lookup` gives (empty: unset); `name` says how a refusal
// names the setting.
base::Result<SettingValues, Error> readAll(const std::function<std::string(const Setting&)>& lookup,
                                           const std::function<std::string(const Setting&)>& name) {
  SettingValues values;
  for (const Setting& setting : kSettings) {
    std::string value = lookup(setting);
    if (value.empty() || setting.parse(base::AsciiLower(value), values)) continue;
    return Error{.code = "ConfigurationError",
                 .message = name(setting) + " must be " + std::string(setting.expected) +
                            ", not \"" + base::EscapeControls(value) + "\""};
  }
  return values;
}

}  // namespace

base::Result<SettingValues, Error> ReadEnvironmentSettings(const base::EnvReader& env) {
  return readAll([&](const Setting& s) { return base::GetEnvOrEmpty(s.variable, env); },
                 [](const Setting& s) { return std::string(s.variable); });
}

base::Result<SettingValues, Error> ReadProfileSettingValues(const Profile& profile) {
  return readAll([&](const Setting& s) { return profile.Get(s.key).value_or(""); },
                 [&](const Setting& s) {
                   return "profile \"" + base::EscapeControls(profile.name) +
                          "\": " + std::string(s.key);
                 });
}

}  // namespace quillet::aws
