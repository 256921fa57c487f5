// Helpers shared by the format readers: the size check and error texts that name the
// format and the line where reading stopped.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace quillet::config {

// An error when the document is larger than kMaxDocumentBytes; Ok otherwise.
base::Status CheckDocumentSize(std::string_view format, std::string_view text);

// "<format>: line <n>: <what>", where n is the 1-based line of byte offset pos in text.
base::Status ReaderError(std::string_view format, std::string_view text, std::size_t pos,
                         std::string_view what);

}  // namespace quillet::config
