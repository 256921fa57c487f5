// Everything a session reads from the environment and the AWS shared files when it opens:
// the files themselves, the selected profile, and the client settings that result.
#pragma once

#include <string>

#include "aws/credentials/profile.h"
#include "aws/credentials/resolve_client_settings.h"
#include "aws/error.h"
#include "base/env.h"
#include "base/platform.h"
#include "base/result.h"

namespace quillet::aws {

struct SessionConfig {
  SharedConfig files;  // both shared files, parsed once
  Profile profile;     // the selected profile, merged from both files
  ProfileSettings profile_settings;
  ClientSettings client;
};

// Loads the shared files, selects the profile (AWS_PROFILE, AWS_DEFAULT_PROFILE, "default")
// and resolves the client settings, the environment first. When no home directory is known
// and neither AWS_CONFIG_FILE nor AWS_SHARED_CREDENTIALS_FILE is set, there are no files.
// Fails with code "ConfigurationError" when a file exists but cannot be read or parsed, when
// the selected profile is in neither file (unless it is "default"), on an unreadable
// setting, or when the named CA bundle cannot be read (it is read here, at most
// kMaxCaBundleBytes); the message names the file, profile or setting.
// The environment and every file are those of `system`.
base::Result<SessionConfig, Error> LoadSessionConfig(base::System& system);

}  // namespace quillet::aws
