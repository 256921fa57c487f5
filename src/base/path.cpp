/*
 * Works on path text alone, with the style deciding what separates and whether a volume name can
 * exist. The volume is measured first and set aside, so the absolute, cleaning and base name rules
 * treat only what follows it as elements.
 */
#include "base/path.h"

#include <vector>

namespace quillet::base {

bool IsPathSeparator(char c, PathStyle style) { return c == '/' || (style.windows && c == '\\'); }

std::size_t VolumeNameLength(std::string_view path, PathStyle style) {
  if (!style.windows) return 0;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') return 2;
  // "\\host\share": two separators, a host, one separator, a share name.
  if (path.size() < 5 || !IsPathSeparator(path[0], style) || !IsPathSeparator(path[1], style) ||
      IsPathSeparator(path[2], style)) {
    return 0;
  }
  std::size_t host_end = 2;
  while (host_end < path.size() && !IsPathSeparator(path[host_end], style)) ++host_end;
  // For "\\host\share" the host ends at 6, the share starts at 7 and the result is 12. Without a
  // separator after the host, share lands beyond the end and there is no volume.
  std::size_t share = host_end + 1;
  if (share >= path.size() || IsPathSeparator(path[share], style)) return 0;
  std::size_t end = share;
  while (end < path.size() && !IsPathSeparator(path[end], style)) ++end;
  return end;
}

bool IsAbsolutePath(std::string_view path, PathStyle style) {
  if (!style.windows) return path.starts_with('/');
  std::size_t volume = VolumeNameLength(path, style);
  if (volume > 2) return true;  // a UNC path
  return volume == 2 && path.size() > 2 && IsPathSeparator(path[2], style);
}

std::string CleanPath(std::string_view path, PathStyle style) {
  std::string volume(path.substr(0, VolumeNameLength(path, style)));
  for (char& c : volume) c = IsPathSeparator(c, style) ? style.separator : c;
  path.remove_prefix(volume.size());
  bool rooted = !path.empty() && IsPathSeparator(path[0], style);
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // The last pass may start at path.size(), where substr is still valid and gives an empty part
  // that is skipped.
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !IsPathSeparator(path[end], style)) ++end;
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by the next one: "../../x" keeps both, while in "../a/.."
      // the second removes "a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // ".." at the root stays at the root
    }
    parts.push_back(part);
  }
  std::string out = volume;
  if (rooted) out += style.separator;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += style.separator;
    out += parts[i];
  }
  // Nothing was added after the volume, as with "C:a\..", which becomes "C:.".
  return out.size() == volume.size() ? out + "." : out;
}

std::string_view BaseName(std::string_view path, PathStyle style) {
  // Dropping the volume first makes "C:conf.ini" give "conf.ini". The returned view points into
  // the caller's characters.
  path.remove_prefix(VolumeNameLength(path, style));
  std::size_t start = path.size();
  while (start > 0 && !IsPathSeparator(path[start - 1], style)) --start;
  return path.substr(start);
}

std::string JoinPath(std::initializer_list<std::string_view> parts, PathStyle style) {
  std::string joined;
  for (std::string_view part : parts) {
    // Empty parts at the front add no separator, but a later one does: "a", "", "b" gives "a//b"
    // on POSIX.
    if (!joined.empty()) joined += style.separator;
    joined += part;
  }
  return joined;
}

}  // namespace quillet::base
