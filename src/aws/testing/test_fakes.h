// Fakes for the aws tests: an environment and a file system held in maps.
#pragma once

#include <map>
#include <string>

#include "base/env.h"
#include "base/fake_env.h"
#include "base/platform.h"

namespace quillet::aws::testing {

using base::FakeEnv;

// Files by path; a path mapped to kUnreadableFile cannot be read, an absent one is missing.
inline const std::string kUnreadableFile = "\x01unreadable";

inline base::FileReader FakeFiles(std::map<std::string, std::string> files) {
  return [files = std::move(files)](const std::string& path, size_t) {
    base::FileContent content;
    auto it = files.find(path);
    if (it == files.end()) return content;
    if (it->second == kUnreadableFile) {
      content.state = base::FileContent::State::kUnreadable;
      content.reason = "Permission denied";
      return content;
    }
    content.state = base::FileContent::State::kRead;
    content.bytes = it->second;
    return content;
  };
}

}  // namespace quillet::aws::testing
