// Fuzz target: the JSON of a console sign-in token cache file. A token that parses must read
// back unchanged from the file as a refresh rewrites it, and a refreshed token written into the
// file must read back as the refreshed one, with the members the refresh keeps unchanged.
#include <chrono>
#include <string>

#include "aws/credentials/login_cache.h"
#include "fuzz_input.h"

namespace {

using quillet::aws::LoginToken;

bool sameToken(const LoginToken& a, const LoginToken& b) {
  using std::chrono::floor;
  using std::chrono::seconds;
  const auto& x = a.credentials;
  const auto& y = b.credentials;
  return x.access_key_id == y.access_key_id && x.secret_access_key == y.secret_access_key &&
         x.session_token == y.session_token && x.account_id == y.account_id &&
         x.expiration.has_value() && y.expiration.has_value() &&
         floor<seconds>(*x.expiration) == floor<seconds>(*y.expiration) &&
         a.refresh_token == b.refresh_token && a.client_id == b.client_id &&
         a.dpop_key == b.dpop_key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  auto token = aws::ParseLoginToken(text, "cache.json");
  if (!token.ok()) {
    fuzz::Check(token.error().code == "LoginSessionError", "a refused file's code");
    return 0;
  }
  auto same = aws::ParseLoginToken(aws::UpdatedLoginCache(text, token.value()), "cache.json");
  fuzz::Check(same.ok() && sameToken(token.value(), same.value()),
              "a file rewritten with its own token reads back the same");

  LoginToken refreshed = token.value();
  refreshed.credentials.access_key_id = "ASIAREFRESHED";
  refreshed.credentials.secret_access_key = "refreshed/secret";
  refreshed.credentials.session_token = "refreshed-session\"\\\n";
  refreshed.credentials.expiration = std::chrono::system_clock::from_time_t(1800000000);
  refreshed.refresh_token = "refreshed-refresh-token";
  auto again = aws::ParseLoginToken(aws::UpdatedLoginCache(text, refreshed), "cache.json");
  fuzz::Check(again.ok() && sameToken(refreshed, again.value()),
              "a refreshed file reads back as the refreshed token");
  return 0;
}
