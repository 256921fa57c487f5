#include "aws/credentials/cache_file.h"

#include <utility>

namespace quillet::aws {

base::Result<std::string> ReadCacheFile(const base::FileReader& read, const std::string& path,
                                        size_t max_bytes, std::string_view missing_name,
                                        std::string_view unreadable_name) {
  base::FileContent content = read(path, max_bytes);
  switch (content.state) {
    case base::FileContent::State::kMissing:
      return base::Status::Error(std::string(missing_name) + " " + path + " does not exist");
    case base::FileContent::State::kUnreadable:
      return base::Status::Error("cannot read " + std::string(unreadable_name) + path + ": " +
                                 content.reason);
    case base::FileContent::State::kRead:
      break;
  }
  return std::move(content.bytes);
}

}  // namespace quillet::aws
