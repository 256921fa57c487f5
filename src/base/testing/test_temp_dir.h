// For tests: a fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. Paths in and out are UTF-8, as everywhere in the
// program (std::filesystem reads a narrow string in the system's code page on Windows).
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet::base {

// The path that UTF-8 text names, and back.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      std::filesystem::path candidate = base / ("quillet-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = Utf8FromPath(candidate);
        return;
      }
      if (error) throw std::filesystem::filesystem_error("cannot make a test directory", error);
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(PathFromUtf8(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `content` to path()/relative, making parent directories; gives the full path.
  std::string Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path full = PathFromUtf8(path_) / PathFromUtf8(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << content;
    return Utf8FromPath(full);
  }

  // Makes the directory path()/relative and its parents; gives the full path.
  std::string MakeDirectory(const std::string& relative) const {
    std::filesystem::path full = PathFromUtf8(path_) / PathFromUtf8(relative);
    std::filesystem::create_directories(full);
    return Utf8FromPath(full);
  }

 private:
  std::string path_;
};

}  // namespace quillet::base
