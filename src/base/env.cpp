#include "base/env.h"

#include <cstdlib>

namespace quillet::base {

std::optional<std::string> GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string GetEnvOrEmpty(std::string_view name, const EnvReader& env) {
  return env(name).value_or("");
}

Result<std::string> HomeDirectory(const EnvReader& env) {
  if (std::string home = GetEnvOrEmpty("HOME", env); !home.empty()) return home;
  if (std::string profile = GetEnvOrEmpty("USERPROFILE", env); !profile.empty()) return profile;
  std::string drive = GetEnvOrEmpty("HOMEDRIVE", env);
  std::string path = GetEnvOrEmpty("HOMEPATH", env);
  if (!drive.empty() && !path.empty()) return drive + path;
  return Status::Error("HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
}

}  // namespace quillet::base
