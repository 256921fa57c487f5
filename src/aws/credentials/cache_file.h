// The cache files that the AWS tools write under ~/.aws (an IAM Identity Center token, a
// console sign-in session): reading one, a file that must exist, up to a bound; and the one
// rule for writing one back after a refresh.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/core/json_writer.h"
#include "aws/error.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

// The code of the error for a cache file that another program holds without sharing it: the
// file is not at fault, and signing in again would not help.
inline constexpr char kCacheFileInUse[] = "CacheFileInUse";

// The bytes of the file at `path` as `system` reads it, at most `max_bytes`. Fails with
// "<missing_name> <path> does not exist" when there is no such file, and with "cannot read
// <unreadable_name><path>: <reason>" when it cannot be read (code "CacheFileError"), or
// "<unreadable_name><path> is in use by another program; ..." (code kCacheFileInUse) when
// another program holds it. Each name is how the caller's errors call the file ("the login
// cache file"); `unreadable_name` ends with a blank unless it is empty.
base::Result<std::string, Error> ReadCacheFile(base::System& system, const std::string& path,
                                               size_t max_bytes, std::string_view missing_name,
                                               std::string_view unreadable_name);

// A member a refresh writes: its name and what writes its value.
using CacheMember = std::pair<std::string, std::function<void(JsonWriter&)>>;

// `text` (a cache file's JSON object as read; anything else counts as an empty object) with
// each of `members` written in place of the member of that name, or after the others when it
// has none; every member the program does not know is kept as it was.
std::string RewriteCacheMembers(std::string_view text, const std::vector<CacheMember>& members);

// Replaces the cache file at `path` with `bytes` through `system` (atomically, readable by its
// owner only). A failure ends nothing, for the caller holds refreshed keys that serve the run:
// a notice says "<subject> cannot be saved (<reason, naming the file>); <consequence>".
void SaveCacheFile(base::System& system, const std::string& path, std::string_view bytes,
                   std::string_view subject, std::string_view consequence);

}  // namespace quillet::aws
