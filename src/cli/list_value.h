// Reading the value of a list option: one record of comma-separated fields, in which a
// field may be enclosed in double quotes (a comma inside is then ordinary, and two double
// quotes stand for one). Blanks belong to the fields; only the first record is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillet::cli {

// The fields of the first record of `value`; an empty value gives no fields. Empty lines
// before the record are skipped and a line break "\r\n" counts as "\n". Fails, with a short
// reason, on a double quote inside an unquoted field, a quoted field that is not closed or
// is followed by anything but a comma or the record's end, and a value of line breaks only.
base::Result<std::vector<std::string>> ReadListValue(std::string_view value);

}  // namespace quillet::cli
