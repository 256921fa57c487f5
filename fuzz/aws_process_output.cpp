// Fuzz target: the JSON a credential_process command prints.
#include "aws/credentials/credential_process.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  auto credentials = aws::ParseProcessOutput(fuzz::AsText(data, size));
  if (credentials.ok()) {
    fuzz::Check(!credentials.value().access_key_id.empty() &&
                    !credentials.value().secret_access_key.empty(),
                "accepted output holds both keys");
  }
  return 0;
}
