/*
 * Builds timestamped entries and hands finished text to the platform's stream writer. Failures on
 * standard error are dropped, while those on standard output go back to the caller.
 */
#include "base/log.h"

#include <cstdio>

#include "base/platform.h"

namespace quillet::base {

std::string FormatLogEntry(std::string_view message, const std::tm& t) {
  char prefix[80];
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string entry(prefix);
  entry.append(message);
  // The prefix ends in a space, so back() has a character to look at even when the message is
  // empty.
  if (entry.back() != '\n') entry.push_back('\n');
  return entry;
}

void LogNotice(std::string_view message) {
  WriteStderr(FormatLogEntry(message, LocalTime(std::time(nullptr))));
}

// Nothing sensible is left to do when standard error cannot be written.
void WriteStderr(std::string_view text) { (void)WriteStandardStream(StandardStream::kError, text); }

Status WriteStdout(std::string_view text) {
  return WriteStandardStream(StandardStream::kOutput, text);
}

}  // namespace quillet::base
