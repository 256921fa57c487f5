// Fuzz target: the value of a list option (one comma-separated record with double-quoted
// fields). Fields that are read, written back with every field quoted, read the same again.
#include <string>
#include <vector>

#include "cli/list_value.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  auto fields = cli::ReadListValue(fuzz::AsText(data, size));
  if (!fields.ok()) return 0;
  for (const std::string& field : fields.value()) {
    if (field.find("\r\n") != std::string::npos) return 0;
  }
  std::string written;
  for (std::size_t i = 0; i < fields.value().size(); ++i) {
    if (i > 0) written += ',';
    written += '"';
    for (char c : fields.value()[i]) written += c == '"' ? std::string("\"\"") : std::string(1, c);
    written += '"';
  }
  auto again = cli::ReadListValue(written);
  fuzz::Check(again.ok(), "written fields read");
  fuzz::Check(again.value() == fields.value(), "written fields read the same");
  return 0;
}
