// Reading a whole file up to a limit, the part that is the same on every system: the
// platform files supply one read of the open file and get FileContent back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/platform.h"
#include "base/result.h"

namespace quillet::base {

// Reads up to `want` bytes into `buffer`: how many were read (0 at the end of the file), or
// the system's reason as the error's message.
using ReadSome = std::function<Result<size_t>(char* buffer, size_t want)>;

// FileContent in state kUnreadable with the given reason.
FileContent Unreadable(std::string reason);

// FileContent in state kUnreadable for a file that another program holds without sharing it.
FileContent InUse();

// Reads through read_some to the end of the file; kUnreadable once more than max_bytes arrive
// ("the file is larger than 4 MiB") or when a read fails. size_hint sizes the first buffer.
FileContent ReadToLimit(const ReadSome& read_some, size_t size_hint, size_t max_bytes);

}  // namespace quillet::base
