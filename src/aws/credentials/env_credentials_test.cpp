#include "aws/credentials/env_credentials.h"

#include <gtest/gtest.h>

#include <map>

#include "aws/core/rfc3339.h"
#include "base/testing/fake_env.h"

namespace quillet::aws {
namespace {

using base::FakeEnv;

TEST(EnvCredentialsProviderTest, ReadsKeysAndOlderNames) {
  struct Row {
    std::map<std::string, std::string> env;
    std::string access_key_id;  // empty: not found
    std::string session_token;
    std::string why;
  };
  const std::vector<Row> rows = {
      {{{"AWS_ACCESS_KEY_ID", "AKID"}, {"AWS_SECRET_ACCESS_KEY", "SECRET"}}, "AKID", "", ""},
      {{{"AWS_ACCESS_KEY_ID", "AKID"},
        {"AWS_SECRET_ACCESS_KEY", "SECRET"},
        {"AWS_SESSION_TOKEN", "TOKEN"}},
       "AKID",
       "TOKEN",
       ""},
      {{{"AWS_ACCESS_KEY", "OLD"}, {"AWS_SECRET_KEY", "SECRET"}}, "OLD", "", ""},
      {{{"AWS_ACCESS_KEY_ID", "NEW"}, {"AWS_ACCESS_KEY", "OLD"}, {"AWS_SECRET_KEY", "S"}},
       "NEW",
       "",
       ""},
      {{}, "", "", "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set"},
      {{{"AWS_ACCESS_KEY_ID", ""}, {"AWS_SECRET_ACCESS_KEY", ""}},
       "",
       "",
       "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set"},
      {{{"AWS_SECRET_ACCESS_KEY", "SECRET"}},
       "",
       "",
       "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"},
      // AWS_SECURITY_TOKEN is the older name of the session token.
      {{{"AWS_ACCESS_KEY_ID", "AKID"},
        {"AWS_SECRET_ACCESS_KEY", "S"},
        {"AWS_SECURITY_TOKEN", "OLD"}},
       "AKID",
       "OLD",
       ""},
      {{{"AWS_ACCESS_KEY_ID", "AKID"},
        {"AWS_SECRET_ACCESS_KEY", "S"},
        {"AWS_SESSION_TOKEN", "NEW"},
        {"AWS_SECURITY_TOKEN", "OLD"}},
       "AKID",
       "NEW",
       ""},
  };
  for (const Row& row : rows) {
    EnvCredentialsProvider provider(FakeEnv(row.env), std::chrono::system_clock::now);
    auto credentials = provider.Resolve();
    if (row.access_key_id.empty()) {
      ASSERT_FALSE(credentials.ok());
      EXPECT_EQ(credentials.error().code, kCredentialsNotFound);
      EXPECT_EQ(credentials.error().message, row.why);
      EXPECT_EQ(credentials.error().message.find("SECRET "), std::string::npos);
      continue;
    }
    ASSERT_TRUE(credentials.ok()) << row.access_key_id;
    EXPECT_EQ(credentials.value().access_key_id, row.access_key_id);
    EXPECT_EQ(credentials.value().session_token, row.session_token);
    EXPECT_FALSE(credentials.value().expiration.has_value());
  }
}

// A key ID without its secret, and keys whose expiration has passed, stop the chain: signing
// with the next source's keys would act as another identity than the one the operator set.
TEST(EnvCredentialsProviderTest, RefusesPartialAndExpiredKeysNamingTheVariable) {
  using std::chrono::system_clock;
  const system_clock::time_point now = *ParseRfc3339("2030-01-01T00:00:00Z");
  const std::map<std::string, std::string> keys = {{"AWS_ACCESS_KEY_ID", "AKID"},
                                                   {"AWS_SECRET_ACCESS_KEY", "SECRET"}};
  auto with = [&](std::map<std::string, std::string> extra) {
    extra.insert(keys.begin(), keys.end());
    return extra;
  };
  struct Row {
    std::map<std::string, std::string> env;
    std::string why;
  } rows[] = {
      {{{"AWS_ACCESS_KEY_ID", "AKID"}},
       "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"},
      {{{"AWS_ACCESS_KEY_ID", "AKID"}, {"AWS_SECRET_ACCESS_KEY", ""}},
       "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"},
      {with({{"AWS_CREDENTIAL_EXPIRATION", "2029-12-31T23:59:59Z"}}),
       "the keys of AWS_ACCESS_KEY_ID expired at 2029-12-31T23:59:59Z (AWS_CREDENTIAL_EXPIRATION)"},
      {with({{"AWS_CREDENTIAL_EXPIRATION", "2030-01-01T00:00:00Z"}}),
       "the keys of AWS_ACCESS_KEY_ID expired at 2030-01-01T00:00:00Z (AWS_CREDENTIAL_EXPIRATION)"},
      {with({{"AWS_CREDENTIAL_EXPIRATION", "soon\x1b[2J"}}),
       "AWS_CREDENTIAL_EXPIRATION \"soon\\x1b[2J\" is not an RFC 3339 time"},
  };
  for (const Row& row : rows) {
    auto credentials = EnvCredentialsProvider(FakeEnv(row.env), [&] { return now; }).Resolve();
    ASSERT_FALSE(credentials.ok()) << row.why;
    EXPECT_EQ(credentials.error().code, "InvalidCredentials");
    EXPECT_EQ(credentials.error().message, row.why);
  }
  auto later =
      EnvCredentialsProvider(FakeEnv(with({{"AWS_CREDENTIAL_EXPIRATION", "2030-01-01T00:00:01Z"}})),
                             [&] { return now; })
          .Resolve();
  ASSERT_TRUE(later.ok()) << later.error().message;
  EXPECT_EQ(later.value().expiration, *ParseRfc3339("2030-01-01T00:00:01Z"));
}

}  // namespace
}  // namespace quillet::aws
