#include "aws/credentials/profile.h"

#include <algorithm>
#include <charconv>

#include "aws/credentials/file_limits.h"
#include "base/ascii.h"

namespace quillet::aws {
namespace {

// The error of a shared file or profile that cannot be used as it is.
Error configurationError(std::string message) {
  return Error{.code = "ConfigurationError", .message = std::move(message)};
}

// The service id as it appears in keys: '-' and ' ' become '_', letters in the given case.
std::string serviceKey(std::string_view service_id, bool upper) {
  std::string key = upper ? base::AsciiUpper(service_id) : base::AsciiLower(service_id);
  std::replace_if(
      key.begin(), key.end(), [](char c) { return c == '-' || c == ' '; }, '_');
  return key;
}

base::Result<SharedFile, Error> loadOne(const std::string& path, SharedFileKind kind,
                                        const base::FileReader& read) {
  base::FileContent content = read(path, kMaxSharedFileBytes);
  switch (content.state) {
    case base::FileContent::State::kMissing:
      return SharedFile{};
    case base::FileContent::State::kUnreadable:
      return configurationError("cannot read " + path + ": " + content.reason);
    case base::FileContent::State::kRead:
      break;
  }
  return ParseSharedFile(content.bytes, kind, path);
}

Error settingError(const Profile& profile, std::string_view what) {
  return configurationError("profile \"" + profile.name + "\": " + std::string(what));
}

base::Result<std::optional<bool>, Error> readBool(const Profile& profile, std::string_view key) {
  std::optional<std::string> value = profile.Get(key);
  if (!value) return std::optional<bool>();
  std::string lower = base::AsciiLower(*value);
  if (lower == "true") return std::optional<bool>(true);
  if (lower == "false") return std::optional<bool>(false);
  return settingError(profile, std::string(key) + " must be true or false");
}

base::Result<std::optional<int>, Error> readMaxAttempts(const Profile& profile) {
  std::optional<std::string> value = profile.Get("max_attempts");
  if (!value) return std::optional<int>();
  int n = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size() || n < 1) {
    return settingError(profile, "max_attempts must be a positive integer");
  }
  return std::optional<int>(n);
}

base::Result<std::string, Error> readRetryMode(const Profile& profile) {
  std::string mode = base::AsciiLower(profile.Get("retry_mode").value_or(""));
  if (mode.empty() || mode == "legacy" || mode == "standard" || mode == "adaptive") return mode;
  return settingError(profile, "retry_mode must be legacy, standard or adaptive");
}

base::Result<std::string, Error> readAccountIdEndpointMode(const Profile& profile) {
  std::string mode = base::AsciiLower(profile.Get("account_id_endpoint_mode").value_or(""));
  if (mode.empty() || mode == "preferred" || mode == "disabled" || mode == "required") return mode;
  return settingError(profile, "account_id_endpoint_mode must be preferred, disabled or required");
}

base::Result<Section, Error> readServices(const SharedConfig& files, const Profile& profile) {
  std::optional<std::string> name = profile.Get("services");
  if (!name) return Section{};
  auto it = files.config.services.find(*name);
  if (it == files.config.services.end()) {
    return settingError(
        profile, "services section \"" + *name + "\" does not exist in " + files.paths.config);
  }
  return it->second;
}

}  // namespace

base::Result<SharedConfig, Error> LoadSharedConfig(const base::EnvReader& env,
                                                   const base::FileReader& read) {
  auto paths = SharedFileLocations(env);
  if (!paths.ok()) return paths.error();
  auto config = loadOne(paths.value().config, SharedFileKind::kConfig, read);
  if (!config.ok()) return config.error();
  auto credentials = loadOne(paths.value().credentials, SharedFileKind::kCredentials, read);
  if (!credentials.ok()) return credentials.error();
  return SharedConfig{std::move(paths).value(), std::move(config).value(),
                      std::move(credentials).value()};
}

std::string SelectedProfileName(const base::EnvReader& env) {
  if (std::string name = base::GetEnvOrEmpty("AWS_PROFILE", env); !name.empty()) return name;
  if (std::string name = base::GetEnvOrEmpty("AWS_DEFAULT_PROFILE", env); !name.empty()) {
    return name;
  }
  return "default";
}

std::optional<std::string> Profile::Get(std::string_view key) const {
  auto it = settings.find(std::string(key));
  if (it == settings.end() || it->second.value.empty()) return std::nullopt;
  return it->second.value;
}

base::Result<Profile, Error> FindProfile(const SharedConfig& files, std::string_view name) {
  Profile profile;
  profile.name = std::string(name);
  for (const SharedFile* file : {&files.config, &files.credentials}) {
    auto it = file->profiles.find(profile.name);
    if (it == file->profiles.end()) continue;
    profile.found = true;
    for (const auto& [key, property] : it->second) profile.settings[key] = property;
  }
  if (profile.found || name == "default") return profile;
  std::string message = "the profile \"" + profile.name + "\" does not exist in " +
                        files.paths.config + " or " + files.paths.credentials;
  const auto& skipped = files.config.skipped_sections;
  if (std::find(skipped.begin(), skipped.end(), profile.name) != skipped.end()) {
    message += "; the config file has a section [" + profile.name +
               "], but a profile there is written [profile " + profile.name + "]";
  }
  return configurationError(message);
}

base::Result<ProfileSettings, Error> ReadProfileSettings(const SharedConfig& files,
                                                         const Profile& profile) {
  ProfileSettings settings;
  settings.region = profile.Get("region").value_or("");
  settings.endpoint_url = profile.Get("endpoint_url").value_or("");
  settings.ca_bundle = profile.Get("ca_bundle").value_or("");
  auto retry_mode = readRetryMode(profile);
  if (!retry_mode.ok()) return retry_mode.error();
  settings.retry_mode = std::move(retry_mode).value();
  auto max_attempts = readMaxAttempts(profile);
  if (!max_attempts.ok()) return max_attempts.error();
  settings.max_attempts = max_attempts.value();
  auto account_mode = readAccountIdEndpointMode(profile);
  if (!account_mode.ok()) return account_mode.error();
  settings.account_id_endpoint_mode = std::move(account_mode).value();
  struct {
    std::string_view key;
    std::optional<bool>* target;
  } booleans[] = {
      {"use_fips_endpoint", &settings.use_fips_endpoint},
      {"use_dualstack_endpoint", &settings.use_dualstack_endpoint},
      {"ignore_configured_endpoint_urls", &settings.ignore_configured_endpoint_urls},
  };
  for (const auto& b : booleans) {
    auto value = readBool(profile, b.key);
    if (!value.ok()) return value.error();
    *b.target = value.value();
  }
  auto services = readServices(files, profile);
  if (!services.ok()) return services.error();
  settings.services = std::move(services).value();
  return settings;
}

std::string ConfiguredEndpoint(std::string_view service_id, const ProfileSettings& settings,
                               const base::EnvReader& env, std::string* setting) {
  std::string unused;
  std::string& source = setting != nullptr ? *setting : unused;
  source.clear();
  std::string ignore = base::GetEnvOrEmpty("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", env);
  bool ignored = ignore.empty() ? settings.ignore_configured_endpoint_urls.value_or(false)
                                : base::AsciiLower(ignore) == "true";
  if (ignored) return "";
  std::string specific_name = "AWS_ENDPOINT_URL_" + serviceKey(service_id, /*upper=*/true);
  if (std::string specific = base::GetEnvOrEmpty(specific_name, env); !specific.empty()) {
    source = specific_name;
    return specific;
  }
  if (std::string global = base::GetEnvOrEmpty("AWS_ENDPOINT_URL", env); !global.empty()) {
    source = "AWS_ENDPOINT_URL";
    return global;
  }
  std::string key = serviceKey(service_id, /*upper=*/false);
  auto service = settings.services.find(key);
  if (service != settings.services.end()) {
    auto url = service->second.sub.find("endpoint_url");
    if (url != service->second.sub.end() && !url->second.empty()) {
      source = "the endpoint_url of " + key + " in the profile's services section";
      return url->second;
    }
  }
  if (!settings.endpoint_url.empty()) source = "the profile's endpoint_url";
  return settings.endpoint_url;
}

}  // namespace quillet::aws
