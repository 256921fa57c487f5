#include "config/search_dir.h"

#include "base/path.h"

namespace quillet::config {
namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string loaderHome(const base::EnvReader& env) {
  std::string home = base::GetEnvOrEmpty("HOMEDRIVE", env) + base::GetEnvOrEmpty("HOMEPATH", env);
  if (home.empty()) home = base::GetEnvOrEmpty("USERPROFILE", env);
  return home;
}

// A leading "$HOME" becomes the loader's home; then every reference in the whole path, the
// home's included, is expanded.
std::string expandSearchDir(std::string_view dir, const base::EnvReader& env) {
  constexpr std::string_view kHome = "$HOME";
  if (dir == kHome ||
      (dir.starts_with(kHome) && dir[kHome.size()] == base::kNativePaths.separator)) {
    return ExpandEnv(loaderHome(env) + std::string(dir.substr(kHome.size())), env);
  }
  return ExpandEnv(dir, env);
}

std::string makeAbsolute(base::System& system, std::string path) {
  if (base::IsAbsolutePath(path)) return path;
  base::Result<std::string> working = system.WorkingDirectory();
  if (!working.ok()) return path;
  const std::string& cwd = working.value();
  const char separator = base::kNativePaths.separator;
  // Windows only: "C:dir" is taken from the root of its drive, "\dir" from the root of the
  // working directory's drive.
  if (std::size_t volume = base::VolumeNameLength(path); volume > 0) {
    return path.substr(0, volume) + separator + path.substr(volume);
  }
  if (!path.empty() && base::IsPathSeparator(path[0])) {
    return cwd.substr(0, base::VolumeNameLength(cwd)) + path;
  }
  return cwd + separator + path;
}

}  // namespace

std::string NormaliseSearchDir(base::System& system, std::string_view dir) {
  return base::CleanPath(makeAbsolute(system, expandSearchDir(dir, base::EnvironmentOf(system))));
}

std::string ExpandEnv(std::string_view text, const base::EnvReader& env) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    if (text[i + 1] == '{') {
      std::size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) {
        out += text.substr(i);
        break;
      }
      out += base::GetEnvOrEmpty(text.substr(i + 2, close - i - 2), env);
      i = close + 1;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && isNameChar(text[end])) ++end;
    if (end == i + 1) {
      out += text[i++];
      continue;
    }
    out += base::GetEnvOrEmpty(text.substr(i + 1, end - i - 1), env);
    i = end;
  }
  return out;
}

}  // namespace quillet::config
