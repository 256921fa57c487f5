#include "aws/credentials/cache_file.h"

#include <simdjson.h>

#include <set>
#include <utility>

#include "aws/core/json_reader.h"
#include "base/log.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error cacheFileError(std::string message) {
  return Error{.code = "CacheFileError", .message = base::EscapeControls(message)};
}

}  // namespace

base::Result<std::string, Error> ReadCacheFile(base::System& system, const std::string& path,
                                               size_t max_bytes, std::string_view missing_name,
                                               std::string_view unreadable_name) {
  base::FileContent content = system.ReadFile(path, max_bytes);
  switch (content.state) {
    case base::FileContent::State::kMissing:
      return cacheFileError(std::string(missing_name) + " " + path + " does not exist");
    case base::FileContent::State::kUnreadable:
      if (content.in_use) {
        Error error = cacheFileError(std::string(unreadable_name) + path +
                                     " is in use by another program; try again once it has "
                                     "closed the file");
        error.code = kCacheFileInUse;
        return error;
      }
      return cacheFileError("cannot read " + std::string(unreadable_name) + path + ": " +
                            content.reason);
    case base::FileContent::State::kRead:
      break;
  }
  return std::move(content.bytes);
}

std::string RewriteCacheMembers(std::string_view text, const std::vector<CacheMember>& members) {
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, text);
  JsonWriter writer;
  writer.BeginObject();
  std::set<std::string_view> written;
  auto replacement = [&](std::string_view key) -> const CacheMember* {
    for (const CacheMember& member : members) {
      if (member.first == key) return &member;
    }
    return nullptr;
  };
  if (parsed.ok()) {
    for (auto [key, value] : parsed.value()) {
      const CacheMember* member = replacement(key);
      // A replaced member that the file repeats is written once, in its first place.
      if (member && written.contains(member->first)) continue;
      writer.Key(key);
      if (member) {
        member->second(writer);
        written.insert(member->first);
      } else {
        writer.Raw(simdjson::minify(value));
      }
    }
  }
  for (const CacheMember& member : members) {
    if (written.contains(member.first)) continue;
    writer.Key(member.first);
    member.second(writer);
  }
  writer.EndObject();
  return writer.Take();
}

void SaveCacheFile(base::System& system, const std::string& path, std::string_view bytes,
                   std::string_view subject, std::string_view consequence) {
  base::Status stored = system.ReplaceFile(path, bytes);
  if (stored.ok()) return;
  base::LogNotice(base::EscapeControls(std::string(subject) + " cannot be saved (" +
                                       stored.message() + "); " + std::string(consequence)));
}

}  // namespace quillet::aws
