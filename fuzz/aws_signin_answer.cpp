// Fuzz target: the Sign-In token endpoint's answers. A 2xx body either refreshes the token whole
// (keys, a refresh token and an expiry after now) or is refused as malformed; the same body as
// an error answer gives an error with a code and the answer's status.
#include <chrono>
#include <memory>
#include <string>

#include "aws/core/http.h"
#include "aws/credentials/signin.h"
#include "base/testing/memory_system.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  const auto now = std::chrono::system_clock::from_time_t(1700000000);
  auto system = std::make_shared<base::MemorySystem>();
  system->now = now;
  aws::ProviderContext context;
  context.system = system;
  aws::LoginToken token;
  token.credentials = {.access_key_id = "ASIAOLD",
                       .secret_access_key = "old-secret",
                       .session_token = "old-session",
                       .expiration = now,
                       .account_id = "123456789012"};
  token.refresh_token = "old-refresh";
  token.client_id = "arn:aws:signin:::devtools/same-device";

  auto refreshed = aws::ParseSignInAnswer(context, text, token);
  if (refreshed.ok()) {
    const aws::LoginToken& r = refreshed.value();
    const aws::Credentials& c = r.credentials;
    fuzz::Check(!c.access_key_id.empty() && !c.secret_access_key.empty() &&
                    !c.session_token.empty() && !r.refresh_token.empty(),
                "a refreshed token is whole");
    fuzz::Check(c.expiration.has_value() && *c.expiration > now, "new keys expire after now");
    fuzz::Check(c.account_id == token.credentials.account_id && r.client_id == token.client_id,
                "the account and the client stay");
  } else {
    fuzz::Check(refreshed.error().code == "SerializationError", "a refused answer's code");
  }

  aws::HttpResponse answer{.status_code = 400, .headers = {}, .body = std::string(text)};
  aws::Error error = aws::DecodeSignInError(answer);
  fuzz::Check(!error.code.empty(), "a Sign-In error has a code");
  fuzz::Check(error.status_code == 400, "a Sign-In error keeps its status code");
  for (char c : error.code) {
    fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                "a Sign-In error code holds no raw control character");
  }
  (void)error.Text();
  return 0;
}
