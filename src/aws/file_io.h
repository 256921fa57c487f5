// File access for the shared AWS files and the SSO token cache: a reader seam that tells a
// missing file from an unreadable one (tests pass fakes), and an atomic owner-only write.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillet::aws {

struct FileContent {
  enum class State { kRead, kMissing, kUnreadable };
  State state = State::kMissing;
  std::string bytes;   // the file's content when kRead
  std::string reason;  // why it could not be read when kUnreadable (no file content)
};

// Reads a whole file; used wherever the shared files or the token cache are read.
using FileReader = std::function<FileContent(const std::string& path)>;

// The real file system: kMissing when the path or a parent does not exist, kUnreadable for
// any other failure (no permission, a directory, an I/O error).
FileContent ReadFileFromDisk(const std::string& path);

// Replaces `path` with `bytes` through a temporary file in the same directory, renamed over
// the target, so a reader sees the old or the new content, never a part. The file is left
// readable and writable by its owner only (0600). The directory must exist.
base::Status WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quillet::aws
