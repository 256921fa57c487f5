#include "base/env.h"

#include "base/platform.h"

namespace quillet::base {
namespace {

// USERPROFILE, else HOMEDRIVE followed by HOMEPATH.
Result<std::string> profileDirectory(const EnvReader& env) {
  if (std::string profile = GetEnvOrEmpty("USERPROFILE", env); !profile.empty()) return profile;
  std::string drive = GetEnvOrEmpty("HOMEDRIVE", env);
  std::string path = GetEnvOrEmpty("HOMEPATH", env);
  if (!drive.empty() && !path.empty()) return drive + path;
  return Status::Error("HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
}

}  // namespace

std::string GetEnvOrEmpty(std::string_view name, const EnvReader& env) {
  return env(name).value_or("");
}

Result<std::string> HomeDirectory(const EnvReader& env) {
  if (std::string home = GetEnvOrEmpty("HOME", env); !home.empty()) return home;
  return profileDirectory(env);
}

Result<std::string> AwsHomeDirectory(const EnvReader& env, PathStyle style) {
  return style.windows ? profileDirectory(env) : HomeDirectory(env);
}

}  // namespace quillet::base
