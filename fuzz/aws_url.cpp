// Fuzz target: endpoint URLs (AWS_ENDPOINT_URL and the like). A URL that is accepted has an
// http or https scheme, an authority and a path starting with '/'.
#include "aws/core/http.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  auto url = aws::ParseUrl(fuzz::AsText(data, size));
  if (!url.ok()) return 0;
  fuzz::Check(url.value().scheme == "http" || url.value().scheme == "https", "the scheme");
  fuzz::Check(!url.value().authority.empty(), "an authority");
  fuzz::Check(!url.value().path.empty() && url.value().path[0] == '/', "an absolute path");
  return 0;
}
