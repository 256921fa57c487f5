#include "config/reader_support.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "config/readers.h"

namespace quillet::config {

base::Status CheckDocumentSize(std::string_view format, std::string_view text) {
  if (text.size() <= kMaxDocumentBytes) return base::Status::Ok();
  return base::Status::Error(std::string(format) + ": document larger than " +
                             std::to_string(kMaxDocumentBytes) + " bytes");
}

base::Status ReaderError(std::string_view format, std::string_view text, std::size_t pos,
                         std::string_view what) {
  pos = std::min(pos, text.size());
  auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
  return base::Status::Error(std::string(format) + ": line " + std::to_string(line) + ": " +
                             base::EscapeControls(what));
}

}  // namespace quillet::config
