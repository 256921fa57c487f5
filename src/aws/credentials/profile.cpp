#include "aws/credentials/profile.h"

#include <algorithm>

#include "aws/credentials/file_limits.h"
#include "base/ascii.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// The error of a shared file or profile that cannot be used as it is.
// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error configurationError(std::string message) {
  return Error{.code = "ConfigurationError", .message = base::EscapeControls(message)};
}

// The service id as it appears in keys: '-' and ' ' become '_', letters in the given case.
std::string serviceKey(std::string_view service_id, bool upper) {
  std::string key = upper ? base::AsciiUpper(service_id) : base::AsciiLower(service_id);
  std::replace_if(
      key.begin(), key.end(), [](char c) { return c == '-' || c == ' '; }, '_');
  return key;
}

base::Result<SharedFile, Error> loadOne(const std::string& path, SharedFileKind kind,
                                        base::System& system) {
  base::FileContent content = system.ReadFile(path, kMaxSharedFileBytes);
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

base::Result<SharedConfig, Error> LoadSharedConfig(base::System& system) {
  auto paths = SharedFileLocations(base::EnvironmentOf(system));
  if (!paths.ok()) return paths.error();
  auto config = loadOne(paths.value().config, SharedFileKind::kConfig, system);
  if (!config.ok()) return config.error();
  auto credentials = loadOne(paths.value().credentials, SharedFileKind::kCredentials, system);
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

bool ProfileNamedInEnvironment(const base::EnvReader& env) {
  return !base::GetEnvOrEmpty("AWS_PROFILE", env).empty() ||
         !base::GetEnvOrEmpty("AWS_DEFAULT_PROFILE", env).empty();
}

std::optional<std::string> Profile::Get(std::string_view key) const {
  auto it = settings.find(std::string(key));
  if (it == settings.end() || it->second.value.empty()) return std::nullopt;
  return it->second.value;
}

base::Result<Profile, Error> FindProfile(const SharedConfig& files, std::string_view name,
                                         bool named) {
  Profile profile;
  profile.name = std::string(name);
  for (const SharedFile* file : {&files.config, &files.credentials}) {
    auto it = file->profiles.find(profile.name);
    if (it == file->profiles.end()) continue;
    profile.found = true;
    for (const auto& [key, property] : it->second) profile.settings[key] = property;
  }
  if (profile.found || (name == "default" && !named)) return profile;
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
  auto values = ReadProfileSettingValues(profile);
  if (!values.ok()) return values.error();
  settings.values = values.value();
  auto services = readServices(files, profile);
  if (!services.ok()) return services.error();
  settings.services = std::move(services).value();
  return settings;
}

std::string ConfiguredEndpoint(std::string_view service_id, const ProfileSettings& settings,
                               const base::EnvReader& env, bool ignored, std::string* setting) {
  std::string unused;
  std::string& source = setting != nullptr ? *setting : unused;
  source.clear();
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
