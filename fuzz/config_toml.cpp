// Fuzz target: the TOML reader of configuration files, which must answer any bytes with a
// status: no crash, no sanitizer report, no time-out.
#include "config/readers.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quillet::config::ParseToml(quillet::fuzz::AsText(data, size));
  return 0;
}
