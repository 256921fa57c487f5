#include "base/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/platform.h"

namespace quillet::base {
namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
#ifdef _WIN32
    int n = _write(fd, text.data(), static_cast<unsigned>(text.size()));
#else
    ssize_t n = ::write(fd, text.data(), text.size());
#endif
    if (n <= 0) return;  // Nothing sensible is left to do when stderr is gone.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string FormatLogEntry(std::string_view message, const std::tm& t) {
  char prefix[80];
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string entry(prefix);
  entry.append(message);
  if (entry.back() != '\n') entry.push_back('\n');
  return entry;
}

void LogNotice(std::string_view message) {
  std::fflush(stdout);
  WriteAll(2, FormatLogEntry(message, LocalNow()));
}

void WriteStderr(std::string_view text) {
  std::fflush(stdout);
  WriteAll(2, text);
}

Status WriteStdout(std::string_view text) {
  errno = 0;
  bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return Status::Ok();
  if (LastWriteMetClosedPipe())
    return Status::Error(StatusCode::kOutputClosed, "standard output is closed");
  return Status::Error(std::strerror(errno));
}

}  // namespace quillet::base
