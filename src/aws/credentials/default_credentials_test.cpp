#include "aws/credentials/default_credentials.h"

#include <gtest/gtest.h>

#include "aws/credentials/sso_cache.h"
#include "aws/testing/test_fakes.h"
#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::MakeTestContext;
using testing::ServedRequest;
using testing::TestHome;
using testing::TestHttpServer;

std::string metadataJson(const std::string& key_id) {
  return R"({"Code":"Success","AccessKeyId":")" + key_id +
         R"(","SecretAccessKey":"metadata/secret","Token":"mtoken","Expiration":"2023-11-15T04:13:20Z"})";
}

// One server standing in for STS, the container endpoint and IMDS at once.
TestHttpServer::Handler everything() {
  return [](const ServedRequest& request) {
    if (request.target == "/latest/api/token") return Answer(200, "imds-token");
    if (request.target == "/latest/meta-data/iam/security-credentials/") return Answer(200, "role");
    if (request.target.starts_with("/latest/meta-data/iam/security-credentials/role")) {
      return Answer(200, metadataJson("ASIAIMDS"));
    }
    if (request.target == "/container") return Answer(200, metadataJson("ASIACONTAINER"));
    return Answer(200, testing::StsCredentialsXml("AssumeRoleWithWebIdentity", "ASIAWEB",
                                                  "web/secret", "web-token"));
  };
}

TEST(DefaultCredentialChain, AsksTheSourcesInOrder) {
  const std::map<std::string, std::string> env_keys = {{"AWS_ACCESS_KEY_ID", "AKIDENV"},
                                                       {"AWS_SECRET_ACCESS_KEY", "env/secret"}};
  const std::map<std::string, std::string> web = {{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"},
                                                  {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"}};
  const std::map<std::string, std::string> container = {
      {"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/container"}};
  const std::map<std::string, std::string> profile = {{"AWS_PROFILE", "keys"}};
  struct Case {
    std::vector<std::map<std::string, std::string>> sources;
    std::string want;
  } cases[] = {
      {{env_keys, web, profile, container}, "AKIDENV"},
      {{web, profile, container}, "ASIAWEB"},
      {{profile, container}, "AKIDPROFILE"},
      {{container}, "ASIACONTAINER"},
      {{}, "ASIAIMDS"},
  };
  for (const Case& c : cases) {
    TestHttpServer server(everything());
    TestHome home;
    home.Write(".aws/credentials",
               "[keys]\naws_access_key_id = AKIDPROFILE\n"
               "aws_secret_access_key = profile/secret\n");
    home.Write("jwt", "web-identity-jwt");
    std::map<std::string, std::string> env = {{"AWS_ENDPOINT_URL_STS", server.url()},
                                              {"AWS_EC2_METADATA_SERVICE_ENDPOINT", server.url()}};
    for (const auto& source : c.sources) {
      for (const auto& [name, value] : source) {
        env[name] = testing::FillIn(value, server.url(), home.path());
      }
    }
    auto test = MakeTestContext(home, {.env = env});
    auto credentials = DefaultCredentialChain(test.context)->Resolve();
    ASSERT_TRUE(credentials.ok()) << c.want << ": " << credentials.error().Text();
    EXPECT_EQ(credentials.value().access_key_id, c.want);
  }
}

TEST(DefaultCredentialChain, NothingFoundNamesEverySource) {
  TestHome home;
  auto test = MakeTestContext(home, {.env = {{"AWS_EC2_METADATA_DISABLED", "true"}}});
  auto credentials = DefaultCredentialChain(test.context)->Resolve();
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().Text(),
            "NoCredentialProviders: no valid providers in chain\n"
            "\tenvironment: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set\n"
            "\tweb identity: AWS_WEB_IDENTITY_TOKEN_FILE and AWS_ROLE_ARN are not set\n"
            "\tprofile \"default\": it is in neither " +
                testing::HomePath(home.path(), ".aws/config") + " nor " +
                testing::HomePath(home.path(), ".aws/credentials") +
                "\n"
                "\tcontainer: AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and "
                "AWS_CONTAINER_CREDENTIALS_FULL_URI are not set\n"
                "\tEC2 instance metadata: AWS_EC2_METADATA_DISABLED is true");
}

TEST(DefaultCredentialChain, ConfiguredSourceThatFailsEndsTheSearch) {
  TestHttpServer server(everything());
  TestHome home;
  home.Write(".aws/config",
             "[profile sso]\nsso_start_url = https://x.awsapps.com/start\nsso_region = eu-west-1\n"
             "sso_account_id = 111122223333\nsso_role_name = Admin\n"
             "[profile half]\nrole_arn = arn:aws:iam::1:role/x\n");
  for (std::string profile : {"sso", "half"}) {
    auto test = MakeTestContext(
        home, {.env = {{"AWS_PROFILE", profile},
                       {"AWS_CONTAINER_CREDENTIALS_FULL_URI", server.url() + "/container"}}});
    auto credentials = DefaultCredentialChain(test.context)->Resolve();
    ASSERT_FALSE(credentials.ok()) << profile;
    EXPECT_EQ(credentials.error().code, profile == "sso" ? "SSOTokenError" : "ConfigurationError");
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillet::aws
