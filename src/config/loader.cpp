#include "config/loader.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/path.h"
#include "config/formats.h"
#include "config/readers.h"
#include "config/search_dir.h"

namespace quillet::config {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The whole content of the file at path, refusing directories and anything larger than a
// reader would take.
base::Result<std::string> readWholeFile(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return base::Status::Error(path + " is a directory");
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return base::Status::Error("cannot open " + path);
  std::string content;
  char buffer[64 * 1024];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
    content.append(buffer, got);
    if (content.size() > kMaxDocumentBytes) return base::Status::Error(path + " is too large");
  }
  if (std::ferror(file.get())) return base::Status::Error("cannot read " + path);
  return content;
}

}  // namespace

base::Result<std::string> FindConfigFile(std::string_view dir, std::string_view name) {
  std::string prefix(dir);
  if (prefix.empty() || !base::IsPathSeparator(prefix.back())) {
    prefix += base::kNativePaths.separator;
  }
  prefix += name;
  for (std::string_view extension : kExtensions) {
    std::string candidate = prefix + "." + std::string(extension);
    std::error_code error;
    fs::file_status status = fs::status(candidate, error);
    if (error || !fs::exists(status) || fs::is_directory(status)) continue;
    return candidate;
  }
  return base::Status::Error("config file \"" + std::string(name) + "\" not found in " + prefix);
}

base::Status ReadConfigFile(const std::string& path) {
  std::string_view type = FileType(path);
  if (!IsSupportedType(type)) {
    return base::Status::Error("unsupported config type \"" + std::string(type) + "\"");
  }
  base::Result<std::string> content = readWholeFile(path);
  if (!content.ok()) return content.error();
  return ParseByType(type, content.value());
}

base::Result<std::string> LoadConfig(const LoadRequest& request, const base::EnvReader& env) {
  std::string path = request.file;
  if (path.empty()) {
    base::Result<std::string> found =
        FindConfigFile(NormaliseSearchDir(request.search_dir, env), request.name);
    if (!found.ok()) return found.error();
    path = std::move(found).value();
  }
  if (base::Status status = ReadConfigFile(path); !status.ok()) return status;
  return path;
}

}  // namespace quillet::config
