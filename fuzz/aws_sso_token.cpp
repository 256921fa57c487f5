// Fuzz target: the JSON of an IAM Identity Center token cache file. A token that parses must
// survive being written back over the file and read again unchanged.
#include <chrono>

#include "aws/credentials/sso_cache.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  auto token = aws::ParseSsoToken(text, "cache.json");
  if (!token.ok()) return 0;
  auto again = aws::ParseSsoToken(aws::UpdatedSsoCache(text, token.value()), "cache.json");
  fuzz::Check(again.ok(), "a written token parses");
  const aws::SsoToken& a = token.value();
  const aws::SsoToken& b = again.value();
  fuzz::Check(a.access_token == b.access_token && a.refresh_token == b.refresh_token &&
                  a.client_id == b.client_id && a.client_secret == b.client_secret &&
                  a.region == b.region && a.start_url == b.start_url,
              "a written token reads back with the same texts");
  fuzz::Check(b.expires_at == std::chrono::floor<std::chrono::seconds>(a.expires_at),
              "a written token keeps its expiry to the second");
  return 0;
}
