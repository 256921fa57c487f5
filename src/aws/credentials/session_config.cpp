#include "aws/credentials/session_config.h"

#include <utility>

#include "aws/credentials/file_limits.h"
#include "aws/credentials/system_ca_bundle.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error configurationError(std::string message) {
  return Error{.code = "ConfigurationError", .message = base::EscapeControls(message)};
}

// The files are skipped only when they could not be found anyway: no home directory for
// "~/.aws/..." and no variable naming another place.
bool noSharedFiles(const base::EnvReader& env) {
  return !base::AwsHomeDirectory(env).ok() && base::GetEnvOrEmpty("AWS_CONFIG_FILE", env).empty() &&
         base::GetEnvOrEmpty("AWS_SHARED_CREDENTIALS_FILE", env).empty();
}

// Reads the named CA bundle through the file seam, as every other file: a FIFO or device is
// refused rather than waited on, and a larger file than the limit is not read whole.
// With none named, the portable program looks for the system's own (FindSystemCaBundle); the
// others leave it to libcurl's default.
base::Result<void, Error> readCaBundle(base::System& system, const base::EnvReader& env,
                                       const std::string& profile, ClientSettings& client) {
  if (client.ca_bundle.empty()) {
    if constexpr (base::kSearchesForCaBundle) return FindSystemCaBundle(system, env, client);
    return {};
  }
  base::FileContent file = system.ReadFile(client.ca_bundle, kMaxCaBundleBytes);
  if (file.state == base::FileContent::State::kRead) {
    client.ca_bundle_pem = std::move(file.bytes);
    return {};
  }
  std::string setting = client.ca_bundle_setting == "ca_bundle"
                            ? "ca_bundle of profile \"" + profile + "\""
                            : client.ca_bundle_setting;
  std::string reason =
      file.state == base::FileContent::State::kMissing ? "no such file" : file.reason;
  return configurationError("cannot read the CA bundle " + client.ca_bundle + " (" + setting +
                            "): " + reason);
}

}  // namespace

base::Result<SessionConfig, Error> LoadSessionConfig(base::System& system) {
  base::EnvReader env = base::EnvironmentOf(system);
  SessionConfig config;
  std::string name = SelectedProfileName(env);
  const bool named = ProfileNamedInEnvironment(env);
  if (noSharedFiles(env)) {
    if (name != "default" || named) {
      return configurationError("the profile \"" + name +
                                "\" cannot be read: no home directory is known for ~/.aws/config");
    }
  } else {
    auto files = LoadSharedConfig(system);
    if (!files.ok()) return files.error();
    config.files = std::move(files).value();
  }
  auto profile = FindProfile(config.files, name, named);
  if (!profile.ok()) return profile.error();
  config.profile = std::move(profile).value();
  auto profile_settings = ReadProfileSettings(config.files, config.profile);
  if (!profile_settings.ok()) return profile_settings.error();
  config.profile_settings = std::move(profile_settings).value();
  auto client = ResolveClientSettings(env, config.profile_settings);
  if (!client.ok()) return client.error();
  config.client = std::move(client).value();
  if (auto bundle = readCaBundle(system, env, name, config.client); !bundle.ok()) {
    return bundle.error();
  }
  return config;
}

}  // namespace quillet::aws
