#include "aws/credentials/chain.h"

#include <gtest/gtest.h>

#include "aws/credentials/env_credentials.h"
#include "aws/testing/test_fakes.h"
#include "base/testing/fake_env.h"

namespace quillet::aws {
namespace {

using base::FakeEnv;
using testing::FakeProvider;
using testing::MakeFakeProvider;

Error notFound(std::string why) { return Error{.code = kCredentialsNotFound, .message = why}; }

TEST(ChainCredentialsProviderTest, FirstProviderWithCredentialsWins) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(MakeFakeProvider("first", {notFound("nothing")}));
  providers.push_back(MakeFakeProvider(
      "second", {Credentials{.access_key_id = "AKID2", .secret_access_key = "S2"}}));
  auto third = MakeFakeProvider("third", {notFound("nothing")});
  FakeProvider* third_ptr = third.get();
  providers.push_back(std::move(third));
  ChainCredentialsProvider chain(std::move(providers));
  auto credentials = chain.Resolve();
  ASSERT_TRUE(credentials.ok());
  EXPECT_EQ(credentials.value().access_key_id, "AKID2");
  EXPECT_EQ(third_ptr->calls, 0);
}

TEST(ChainCredentialsProviderTest, AFailingSourceEndsTheSearch) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(std::make_unique<FakeProvider>(
      "sso", std::vector<base::Result<Credentials, Error>>{
                 Error{.code = "SSOTokenExpired", .message = "the SSO session has expired"}}));
  providers.push_back(
      MakeFakeProvider("later", {Credentials{.access_key_id = "AKID", .secret_access_key = "S"}}));
  ChainCredentialsProvider chain(std::move(providers));
  auto credentials = chain.Resolve();
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().code, "SSOTokenExpired");
}

TEST(ChainCredentialsProviderTest, NoCredentialsMessageListsEveryProvider) {
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(
      std::make_unique<EnvCredentialsProvider>(FakeEnv({}), std::chrono::system_clock::now));
  providers.push_back(MakeFakeProvider("shared files", {notFound("no profile \"default\"")}));
  ChainCredentialsProvider chain(std::move(providers));
  auto credentials = chain.Resolve();
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().Text(),
            "NoCredentialProviders: no valid providers in chain\n"
            "\tenvironment: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set\n"
            "\tshared files: no profile \"default\"");
}

// Keys reach request headers: a line break in one would start a header of the sender's choosing.
TEST(ChainCredentialsProviderTest, KeysWithControlCharactersAreRefused) {
  const Credentials good{.access_key_id = "AKID", .secret_access_key = "S", .session_token = "T"};
  const struct {
    std::string member;
    Credentials credentials;
  } cases[] = {
      {"access key ID", {.access_key_id = "AKID\r\nX-Forged: 1", .secret_access_key = "S"}},
      {"secret access key", {.access_key_id = "AKID", .secret_access_key = "S\nEVIL"}},
      {"session token",
       {.access_key_id = "AKID", .secret_access_key = "S", .session_token = "T\x7f"}},
      {"session token",
       {.access_key_id = "AKID", .secret_access_key = "S", .session_token = "T\u0085"}},
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<CredentialsProvider>> providers;
    providers.push_back(MakeFakeProvider("helper \"x\x1b\"", {c.credentials}));
    providers.push_back(MakeFakeProvider("later", {good}));
    ChainCredentialsProvider chain(std::move(providers));
    auto credentials = chain.Resolve();
    ASSERT_FALSE(credentials.ok()) << c.member;
    EXPECT_EQ(credentials.error().Text(), "InvalidCredentials: the " + c.member +
                                              " from helper \"x\\x1b\" holds a control character");
  }
  EXPECT_TRUE(CheckCredentials(good, "test").ok());
}

}  // namespace
}  // namespace quillet::aws
