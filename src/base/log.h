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

// Writes one log entry: a notice, or a fatal line after which the program ends its run.
void LogNotice(std::string_view message);

// Writes text to standard error as it is, without prefix or added line feed.
void WriteStderr(std::string_view text);

// Writes text to standard output and flushes it. The error is kOutputClosed when the reader of
// standard output has gone (a closed pipe), otherwise the system's reason.
Status WriteStdout(std::string_view text);

}  // namespace quillet::base
