// Reading a cache file that the AWS tools write under ~/.aws (an IAM Identity Center token, a
// console sign-in session): a file that must exist, read up to a bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "aws/error.h"
#include "base/platform.h"
#include "base/result.h"

namespace quillet::aws {

// The bytes of the file at `path`, at most `max_bytes`. Fails with "<missing_name> <path> does
// not exist" when there is no such file, and with "cannot read <unreadable_name><path>: <reason>"
// when it cannot be read (code "CacheFileError"). Each name is how the caller's errors call the
// file ("the login cache file"); `unreadable_name` ends with a blank unless it is empty.
base::Result<std::string, Error> ReadCacheFile(const base::FileReader& read,
                                               const std::string& path, size_t max_bytes,
                                               std::string_view missing_name,
                                               std::string_view unreadable_name);

}  // namespace quillet::aws
