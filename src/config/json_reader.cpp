// JSON through simdjson's DOM parser, with its depth and capacity limits set to ours.
#include <simdjson.h>

#include <string>

#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {

base::Status ParseJson(std::string_view text) {
  if (auto size = CheckDocumentSize("json", text); !size.ok()) return size;
  if (text.empty()) return base::Status::Error("json: empty document");
  simdjson::dom::parser parser(kMaxDocumentBytes);
  if (auto error = parser.allocate(text.size(), kMaxNestingDepth); error != simdjson::SUCCESS) {
    return base::Status::Error(std::string("json: ") + simdjson::error_message(error));
  }
  simdjson::dom::element root;
  // realloc_if_needed copies the text into a padded buffer: the caller's bytes have no padding.
  auto error = parser.parse(text.data(), text.size(), true).get(root);
  if (error != simdjson::SUCCESS) {
    return base::Status::Error(std::string("json: ") + simdjson::error_message(error));
  }
  if (!root.is_object() && !root.is_null()) {
    return base::Status::Error("json: the top level is not an object");
  }
  return base::Status::Ok();
}

}  // namespace quillet::config
