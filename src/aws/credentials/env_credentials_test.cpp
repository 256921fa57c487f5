#include "aws/credentials/env_credentials.h"

#include <gtest/gtest.h>

#include <map>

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
      {{{"AWS_ACCESS_KEY_ID", "AKID"}},
       "",
       "",
       "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"},
      {{{"AWS_SECRET_ACCESS_KEY", "SECRET"}},
       "",
       "",
       "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"},
  };
  for (const Row& row : rows) {
    EnvCredentialsProvider provider(FakeEnv(row.env));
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

}  // namespace
}  // namespace quillet::aws
