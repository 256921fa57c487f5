#include "aws/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "aws/core/session_parts.h"
#include "aws/testing/test_fakes.h"

namespace quillet::aws {
namespace {

using testing::FakeProvider;

// Credentials are resolved at the first request, kept, and resolved again near expiry.
TEST(SessionTest, CachesCredentialsUntilTheyExpire) {
  auto now = std::chrono::system_clock::from_time_t(1700000000);
  auto expiration = now + std::chrono::minutes(10);
  auto provider = testing::MakeFakeProvider(
      "counting",
      {Credentials{.access_key_id = "AKID1", .secret_access_key = "S", .expiration = expiration},
       Credentials{.access_key_id = "AKID2", .secret_access_key = "S", .expiration = expiration}});
  FakeProvider* counting = provider.get();
  SessionParts parts;
  parts.credentials = std::move(provider);
  parts.clock = [&now] { return now; };
  parts.retry_hooks = {.sleep = [](std::chrono::milliseconds) {}, .random = [] { return 0.5; }};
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
