#include "aws/credentials/cache_file.h"
#include "base/text.h"

#include <utility>

namespace quillet::aws {
namespace {

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error cacheFileError(std::string message) {
  return Error{.code = "CacheFileError", .message = base::EscapeControls(message)};
}

}  // namespace

base::Result<std::string, Error> ReadCacheFile(const base::FileReader& read,
                                               const std::string& path, size_t max_bytes,
                                               std::string_view missing_name,
                                               std::string_view unreadable_name) {
  base::FileContent content = read(path, max_bytes);
  switch (content.state) {
    case base::FileContent::State::kMissing:
      return cacheFileError(std::string(missing_name) + " " + path + " does not exist");
    case base::FileContent::State::kUnreadable:
      return cacheFileError("cannot read " + std::string(unreadable_name) + path + ": " +
                            content.reason);
    case base::FileContent::State::kRead:
      break;
  }
  return std::move(content.bytes);
}

}  // namespace quillet::aws
