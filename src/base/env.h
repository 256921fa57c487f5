// Access to the process environment and the home-directory lookup.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"
#include "base/result.h"

namespace quillet::base {

// Reads one environment variable; nullopt when it is not set. base::System's environment is
// the process's one (EnvironmentOf).
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;

// The variable's value, or "" when it is unset.
std::string GetEnvOrEmpty(std::string_view name, const EnvReader& env);

// The home directory: the first non-empty of HOME, USERPROFILE, HOMEDRIVE+HOMEPATH (both
// non-empty). An empty variable counts as unset. Fails with
// "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank" when none gives a value.
Result<std::string> HomeDirectory(const EnvReader& env);

// The directory that holds the AWS command line's files and caches (.aws/config,
// .aws/credentials, .aws/sso/cache, .aws/login/cache), found as the AWS command line finds it.
// Under Windows rules: USERPROFILE, else HOMEDRIVE followed by HOMEPATH, whatever HOME says
// (Git for Windows, MSYS and logon scripts often point HOME elsewhere). Otherwise
// HomeDirectory's order, HOME first. Fails with HomeDirectory's message when none gives one.
Result<std::string> AwsHomeDirectory(const EnvReader& env, PathStyle style = kNativePaths);

}  // namespace quillet::base
