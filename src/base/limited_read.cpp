/*
 * Collects a file block by block through the caller's read function until that reports 0 bytes. A
 * failed read or too many bytes gives a fresh unreadable result, so partial content is dropped.
 */
#include "base/limited_read.h"

#include <algorithm>

namespace quillet::base {
namespace {

// "4 MiB", "64 KiB" or "100 bytes".
std::string sizeText(size_t bytes) {
  // A larger unit is used where it divides exactly: 65536 gives "64 KiB", but 1536 stays "1536
  // bytes".
  if (bytes > 0 && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes > 0 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

FileContent Unreadable(std::string reason) {
  return FileContent{.state = FileContent::State::kUnreadable, .bytes = {}, .reason = reason};
}

FileContent InUse() {
  FileContent content = Unreadable("in use by another program");
  content.in_use = true;
  return content;
}

FileContent ReadToLimit(const ReadSome& read_some, size_t size_hint, size_t max_bytes) {
  FileContent result;
  result.bytes.reserve(std::min(size_hint, max_bytes));
  char buffer[65536];
  for (;;) {
    // The extra byte tells a full file from an oversized one: at a limit of 100 with 100 bytes
    // held, one more is requested, and getting 0 means the file fits.
    size_t want = std::min(sizeof buffer, max_bytes + 1 - result.bytes.size());
    Result<size_t> got = read_some(buffer, want);
    if (!got.ok()) return Unreadable(got.error().message());
    if (got.value() == 0) break;
    result.bytes.append(buffer, got.value());
    if (result.bytes.size() > max_bytes) {
      return Unreadable("the file is larger than " + sizeText(max_bytes));
    }
  }
  result.state = FileContent::State::kRead;
  return result;
}

}  // namespace quillet::base
