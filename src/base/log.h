// Log lines and plain lines on standard error.
// A log line starts with the local date and time "YYYY/MM/DD HH:MM:SS "; a line feed is
// added unless the message ends with one; a message of several lines is one entry with the
// prefix on its first line only. Each entry is written with one unbuffered write.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillet::base {

// Formats one log entry for the given local time.
std::string FormatLogEntry(std::string_view message, const std::tm& local_time);

// Writes a notice log line; the run goes on.
void LogNotice(std::string_view message);

// Writes a fatal log line and exits the process with status 1 at once.
// Only the program's own units call it; libraries return errors instead.
[[noreturn]] void LogFatal(std::string_view message);

// Writes text to standard error as it is, without prefix or added line feed.
void WriteStderr(std::string_view text);

// Writes text to standard output and flushes it. The error is kOutputClosed when the reader of
// standard output has gone (a closed pipe), otherwise the system's reason.
Status WriteStdout(std::string_view text);

}  // namespace quillet::base
