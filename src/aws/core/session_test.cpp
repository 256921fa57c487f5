#include "aws/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillet::aws {
namespace {

// Credentials are resolved at the first request, kept, and resolved again near expiry.
class CountingProvider : public CredentialsProvider {
 public:
  std::string Name() const override { return "counting"; }
  base::Result<Credentials, Error> Resolve() override {
    ++calls;
    return Credentials{.access_key_id = "AKID" + std::to_string(calls),
                       .secret_access_key = "S",
                       .expiration = expiration};
  }
  int calls = 0;
  std::optional<std::chrono::system_clock::time_point> expiration;
};

TEST(SessionTest, CachesCredentialsUntilTheyExpire) {
  auto now = std::chrono::system_clock::from_time_t(1700000000);
  auto provider = std::make_unique<CountingProvider>();
  CountingProvider* counting = provider.get();
  counting->expiration = now + std::chrono::minutes(10);
  SessionParts parts;
  parts.credentials = std::move(provider);
  parts.clock = [&now] { return now; };
  Session session(std::move(parts));
  EXPECT_EQ(counting->calls, 0);  // nothing is resolved before the first request

  EXPECT_EQ(session.GetCredentials().value().access_key_id, "AKID1");
  now += std::chrono::minutes(8);
  EXPECT_EQ(session.GetCredentials().value().access_key_id, "AKID1");
  now += std::chrono::seconds(61);  // within a minute of expiring
  EXPECT_EQ(session.GetCredentials().value().access_key_id, "AKID2");
  EXPECT_EQ(counting->calls, 2);
}

}  // namespace
}  // namespace quillet::aws
