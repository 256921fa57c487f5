#include "config/loader.h"

#include <utility>

#include "base/path.h"
#include "base/text.h"
#include "config/formats.h"
#include "config/readers.h"
#include "config/search_dir.h"

namespace quillet::config {
namespace {

// The whole content of the file at path: a regular file of at most kMaxDocumentBytes, read
// without ever waiting on a FIFO.
base::Result<std::string> readWholeFile(base::System& system, const std::string& path) {
  base::FileContent content = system.ReadFile(path, kMaxDocumentBytes);
  switch (content.state) {
    case base::FileContent::State::kRead:
      return std::move(content.bytes);
    case base::FileContent::State::kMissing:
      return base::Status::Error(base::EscapeControls(path) + " does not exist");
    case base::FileContent::State::kUnreadable:
      break;
  }
  return base::Status::Error("cannot read " + base::EscapeControls(path) + ": " +
                             base::EscapeControls(content.reason));
}

}  // namespace

base::Result<std::string> FindConfigFile(base::System& system, std::string_view dir,
                                         std::string_view name) {
  std::string prefix(dir);
  if (prefix.empty() || !base::IsPathSeparator(prefix.back())) {
    prefix += base::kNativePaths.separator;
  }
  prefix += name;
  for (std::string_view extension : kExtensions) {
    std::string candidate = prefix + "." + std::string(extension);
    if (system.KindOf(candidate) == base::PathKind::kOther) return candidate;
  }
  return base::Status::Error("config file \"" + base::EscapeControls(name) + "\" not found in " +
                             base::EscapeControls(prefix));
}

base::Status ReadConfigFile(base::System& system, const std::string& path) {
  std::string_view type = FileType(path);
  if (!IsSupportedType(type)) {
    return base::Status::Error("unsupported config type \"" + base::EscapeControls(type) + "\"");
  }
  base::Result<std::string> content = readWholeFile(system, path);
  if (!content.ok()) return content.error();
  return ParseByType(type, content.value());
}

base::Result<std::string> LoadConfig(base::System& system, const LoadRequest& request) {
  std::string path = request.file;
  if (path.empty()) {
    base::Result<std::string> found =
        FindConfigFile(system, NormaliseSearchDir(system, request.search_dir), request.name);
    if (!found.ok()) return found.error();
    path = std::move(found).value();
  }
  if (base::Status status = ReadConfigFile(system, path); !status.ok()) return status;
  return path;
}

}  // namespace quillet::config
