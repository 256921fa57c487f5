// The profile an operator selected, as the shared config and credentials files give it
// together, its client settings, and the endpoint URL configured for a service.
// Failures have code "ConfigurationError".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/credentials/setting_table.h"
#include "aws/credentials/shared_files.h"
#include "base/env.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

// Both shared files, parsed; a file that does not exist is empty.
struct SharedConfig {
  SharedFilePaths paths;
  SharedFile config;
  SharedFile credentials;
};

// Locates, reads and parses both files. A missing file counts as empty; a file that exists
// but cannot be read or parsed is an error naming the file (and the line).
// The environment and the files are those of `system`.
base::Result<SharedConfig, Error> LoadSharedConfig(base::System& system);

// AWS_PROFILE, else AWS_DEFAULT_PROFILE, else "default"; an empty variable counts as unset.
std::string SelectedProfileName(const base::EnvReader& env);

// Whether AWS_PROFILE or AWS_DEFAULT_PROFILE names the profile (is set and not empty).
bool ProfileNamedInEnvironment(const base::EnvReader& env);

// One profile with the settings of both files; the credentials file wins for a setting that
// both files hold.
struct Profile {
  std::string name;
  bool found = false;  // whether either file has a section for it
  Section settings;

  // The setting's value; nullopt when it is absent, empty, or holds sub-settings.
  std::optional<std::string> Get(std::string_view key) const;
};

// The merged profile `name`. A name that neither file has is an error, except "default" when
// `named` is false (no variable asked for it): it is then an empty profile, and the chain goes
// on to other credential sources. A "default" that a variable names must exist, as any other.
base::Result<Profile, Error> FindProfile(const SharedConfig& files, std::string_view name,
                                         bool named = false);

// The client settings a profile holds; unset ones are empty or nullopt.
struct ProfileSettings {
  std::string region;
  std::string endpoint_url;
  std::string ca_bundle;
  SettingValues values;  // max_attempts, use_fips_endpoint, ... (setting_table.h)
  // The [services NAME] section that the profile's "services = NAME" names, by service key
  // ("dynamodb", "sso_oidc"); empty when the profile names none.
  Section services;
};

// Reads the profile's client settings. A value of the settings table that cannot be read
// (ReadProfileSettingValues), or a "services" naming a section that the config file lacks, is
// an error naming the profile and the setting.
base::Result<ProfileSettings, Error> ReadProfileSettings(const SharedConfig& files,
                                                         const Profile& profile);

// The endpoint URL configured for a service ("dynamodb", "sts", "sso", "sso-oidc"), or ""
// for none. First found wins: AWS_ENDPOINT_URL_<SERVICE> (upper case, '-' and ' ' as '_'),
// AWS_ENDPOINT_URL, the services section's "<service> = / endpoint_url", the profile's
// endpoint_url. `ignored` (the resolved ignore_configured_endpoint_urls of ClientSettings)
// turns all of them off. When `setting` is given, it receives the name of the setting that
// held the URL, for messages.
std::string ConfiguredEndpoint(std::string_view service_id, const ProfileSettings& settings,
                               const base::EnvReader& env, bool ignored,
                               std::string* setting = nullptr);

}  // namespace quillet::aws
