#include "config/search_dir.h"

#include <filesystem>
#include <system_error>
#include <vector>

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

std::string replaceHomePrefix(std::string_view dir, const base::EnvReader& env) {
  constexpr std::string_view kHome = "$HOME";
  if (dir == kHome || (dir.starts_with(kHome) && dir[kHome.size()] == '/')) {
    return loaderHome(env) + std::string(dir.substr(kHome.size()));
  }
  return std::string(dir);
}

std::string makeAbsolute(std::string path) {
  if (path.starts_with('/')) return path;
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return path;
  return cwd.string() + "/" + path;
}

}  // namespace

std::string NormaliseSearchDir(std::string_view dir, const base::EnvReader& env) {
  return CleanPath(makeAbsolute(ExpandEnv(replaceHomePrefix(dir, env), env)));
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

std::string CleanPath(std::string_view path) {
  bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // ".." at the root stays at the root
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace quillet::config
