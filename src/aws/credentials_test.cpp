#include "aws/credentials.h"

#include <gtest/gtest.h>

#include "aws/test_env.h"

namespace quillet::aws {
namespace {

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

class ScriptedProvider : public CredentialsProvider {
 public:
  ScriptedProvider(std::string name, base::Result<Credentials, Error> result)
      : name_(std::move(name)), result_(std::move(result)) {}
  std::string Name() const override { return name_; }
  base::Result<Credentials, Error> Resolve() override {
    ++calls;
    return result_;
  }
  int calls = 0;

 private:
  std::string name_;
  base::Result<Credentials, Error> result_;
};

Error notFound(std::string why) { return Error{.code = kCredentialsNotFound, .message = why}; }

TEST(ChainCredentialsProviderTest, FirstProviderWithCredentialsWins) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(std::make_unique<ScriptedProvider>("first", notFound("nothing")));
  providers.push_back(std::make_unique<ScriptedProvider>(
      "second", Credentials{.access_key_id = "AKID2", .secret_access_key = "S2"}));
  auto third = std::make_unique<ScriptedProvider>("third", notFound("nothing"));
  ScriptedProvider* third_ptr = third.get();
  providers.push_back(std::move(third));
  ChainCredentialsProvider chain(std::move(providers));
  auto credentials = chain.Resolve();
  ASSERT_TRUE(credentials.ok());
  EXPECT_EQ(credentials.value().access_key_id, "AKID2");
  EXPECT_EQ(third_ptr->calls, 0);
}

TEST(ChainCredentialsProviderTest, AFailingSourceEndsTheSearch) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(std::make_unique<ScriptedProvider>(
      "sso", Error{.code = "SSOTokenExpired", .message = "the SSO session has expired"}));
  providers.push_back(std::make_unique<ScriptedProvider>(
      "later", Credentials{.access_key_id = "AKID", .secret_access_key = "S"}));
  ChainCredentialsProvider chain(std::move(providers));
  auto credentials = chain.Resolve();
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().code, "SSOTokenExpired");
}

TEST(ChainCredentialsProviderTest, NoCredentialsMessageListsEveryProvider) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(std::make_unique<EnvCredentialsProvider>(FakeEnv({})));
  providers.push_back(
      std::make_unique<ScriptedProvider>("shared files", notFound("no profile \"default\"")));
  ChainCredentialsProvider chain(std::move(providers));
  auto credentials = chain.Resolve();
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().Text(),
            "NoCredentialProviders: no valid providers in chain\n"
            "\tenvironment: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set\n"
            "\tshared files: no profile \"default\"");
}

}  // namespace
}  // namespace quillet::aws
