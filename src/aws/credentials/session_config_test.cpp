#include "aws/credentials/session_config.h"

#include <gtest/gtest.h>

#include <memory>

#include "aws/dynamodb_client.h"
#include "aws/session.h"
#include "aws/testing/test_fakes.h"
#include "aws/testing/test_provider_context.h"
#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

// A file that exists but cannot be read, in the tables below.
const std::string kUnreadableFile = "\x01unreadable";

// A system holding `env` and `files`.
std::shared_ptr<base::MemorySystem> systemWith(std::map<std::string, std::string> env,
                                               std::map<std::string, std::string> files = {}) {
  auto system = std::make_shared<base::MemorySystem>();
  system->env = std::move(env);
  for (auto& [path, content] : files) {
    if (content == kUnreadableFile) {
      system->unreadable[path] = "Permission denied";
    } else {
      system->files[path] = std::move(content);
    }
  }
  return system;
}

const std::string kConfigPath = testing::HomePath("/h", ".aws/config");

const char kConfig[] = R"([default]
region = eu-west-1
endpoint_url = http://profile-endpoint:1
ca_bundle = /etc/profile-ca.pem
max_attempts = 7
retry_mode = adaptive
use_fips_endpoint = true
use_dualstack_endpoint = true
[profile local]
services = local-db
endpoint_url = http://profile-endpoint:2
[services local-db]
dynamodb =
  endpoint_url = http://services-endpoint:3
[profile ignoring]
services = local-db
ignore_configured_endpoint_urls = true
)";

std::string describe(const ClientSettings& s) {
  return "region=" + s.region + " endpoint=" + s.endpoint_url + " ca=" + s.ca_bundle +
         (s.ca_bundle.empty() ? "" : "(" + s.ca_bundle_setting + ":" + s.ca_bundle_pem + ")") +
         " attempts=" + (s.max_attempts ? std::to_string(*s.max_attempts) : "-") +
         " ignore=" + (s.ignore_configured_endpoints ? "1" : "0") +
         " fips=" + (s.use_fips ? "1" : "0") + " dualstack=" + (s.use_dualstack ? "1" : "0");
}

TEST(SessionConfig, EnvironmentFirstThenProfile) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {{},
       "region=eu-west-1 endpoint=http://profile-endpoint:1 "
       "ca=/etc/profile-ca.pem(ca_bundle:PROFILE PEM) attempts=7 "
       "ignore=0 fips=1 dualstack=1"},
      {{{"AWS_REGION", "us-west-2"},
        {"AWS_ENDPOINT_URL", "http://env-endpoint:4"},
        {"AWS_CA_BUNDLE", "/etc/env-ca.pem"},
        {"AWS_MAX_ATTEMPTS", "2"},
        {"AWS_RETRY_MODE", "standard"},
        {"AWS_USE_FIPS_ENDPOINT", "false"},
        {"AWS_USE_DUALSTACK_ENDPOINT", "false"}},
       "region=us-west-2 endpoint=http://env-endpoint:4 ca=/etc/env-ca.pem(AWS_CA_BUNDLE:ENV PEM) "
       "attempts=2 "
       "ignore=0 fips=0 dualstack=0"},
      {{{"AWS_DEFAULT_REGION", "ap-south-1"},
        {"AWS_ENDPOINT_URL_DYNAMODB", "http://ddb:5"},
        {"AWS_ENDPOINT_URL", "http://env-endpoint:4"}},
       "region=ap-south-1 endpoint=http://ddb:5 ca=/etc/profile-ca.pem(ca_bundle:PROFILE PEM) "
       "attempts=7 ignore=0 "
       "fips=1 dualstack=1"},
      {{{"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}, {"AWS_ENDPOINT_URL", "http://e:4"}},
       "region=eu-west-1 endpoint= ca=/etc/profile-ca.pem(ca_bundle:PROFILE PEM) attempts=7 "
       "ignore=1 fips=1 "
       "dualstack=1"},
      {{{"AWS_PROFILE", "local"}},
       "region= endpoint=http://services-endpoint:3 ca= attempts=- ignore=0 fips=0 "
       "dualstack=0"},
      {{{"AWS_DEFAULT_PROFILE", "local"}, {"AWS_ENDPOINT_URL_DYNAMODB", "http://ddb:5"}},
       "region= endpoint=http://ddb:5 ca= attempts=- ignore=0 fips=0 dualstack=0"},
      {{{"AWS_PROFILE", "ignoring"}},
       "region= endpoint= ca= attempts=- ignore=1 fips=0 dualstack=0"},
      {{{"AWS_PROFILE", "ignoring"}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "false"}},
       "region= endpoint=http://services-endpoint:3 ca= attempts=- ignore=0 fips=0 "
       "dualstack=0"},
  };
  for (const Case& c : cases) {
    auto env = c.env;
    testing::SetAwsHome(env, "/h");
    auto config = LoadSessionConfig(*systemWith(env, {{kConfigPath, kConfig},
                                                      {"/etc/profile-ca.pem", "PROFILE PEM"},
                                                      {"/etc/env-ca.pem", "ENV PEM"}}));
    ASSERT_TRUE(config.ok()) << config.error().Text();
    EXPECT_EQ(describe(config.value().client), c.want);
  }
}

TEST(SessionConfig, FailuresNameTheFileProfileOrSetting) {
  struct Case {
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> files;
    std::string want;
  } cases[] = {
      {{{"AWS_PROFILE", "ghost"}},
       {{kConfigPath, kConfig}},
       "ConfigurationError: the profile \"ghost\" does not exist in " + kConfigPath + " or " +
           testing::HomePath("/h", ".aws/credentials")},
      {{},
       {{kConfigPath, kUnreadableFile}},
       "ConfigurationError: cannot read " + kConfigPath + ": Permission denied"},
      {{{"AWS_SHARED_CREDENTIALS_FILE", "/elsewhere/creds"}},
       {{"/elsewhere/creds", "[dev]\nno equals sign here\n"}},
       "ConfigurationError: /elsewhere/creds:2:"},
      {{},
       {{kConfigPath, "[default]\nmax_attempts = lots\n"}},
       "ConfigurationError: profile \"default\": max_attempts must be a positive integer, not "
       "\"lots\""},
      {{{"AWS_MAX_ATTEMPTS", "0"}},
       {},
       "ConfigurationError: AWS_MAX_ATTEMPTS must be a positive integer, not \"0\""},
      {{{"HOME", ""}, {"USERPROFILE", ""}, {"AWS_PROFILE", "dev"}},
       {},
       "ConfigurationError: the profile \"dev\" cannot be read: no home directory is known for "
       "~/.aws/config"},
      {{{"AWS_CA_BUNDLE", "/etc/ca.pem"}},
       {{"/etc/ca.pem", kUnreadableFile}},
       "ConfigurationError: cannot read the CA bundle /etc/ca.pem (AWS_CA_BUNDLE): Permission "
       "denied"},
      {{{"AWS_CA_BUNDLE", "/etc/absent.pem"}},
       {},
       "ConfigurationError: cannot read the CA bundle /etc/absent.pem (AWS_CA_BUNDLE): no such "
       "file"},
      {{},
       {{kConfigPath, kConfig}},
       "ConfigurationError: cannot read the CA bundle /etc/profile-ca.pem (ca_bundle of profile "
       "\"default\"): no such file"},
  };
  for (const Case& c : cases) {
    auto env = c.env;
    testing::SetAwsHome(env, "/h");
    auto config = LoadSessionConfig(*systemWith(env, c.files));
    ASSERT_FALSE(config.ok()) << c.want;
    EXPECT_EQ(config.error().Text().substr(0, c.want.size()), c.want);
  }
  // Without a home directory and without files named elsewhere, there are no shared files.
  auto homeless = LoadSessionConfig(*systemWith({}));
  ASSERT_TRUE(homeless.ok()) << homeless.error().Text();
  EXPECT_FALSE(homeless.value().profile.found);
}

TEST(SessionConfig, NewSessionReadsTheFilesOnceAndCredentialsLater) {
  testing::TestHome home;
  home.Write(".aws/config",
             "[profile dev]\nregion = eu-central-1\n"
             "credential_process = helper\n");
  home.system().env = {{"HOME", home.path()}, {"USERPROFILE", home.path()}, {"AWS_PROFILE", "dev"}};
  auto session = NewSession(home.shared_system());
  ASSERT_TRUE(session.ok()) << session.error().Text();
  EXPECT_EQ(session.value()->settings().region, "eu-central-1");
  EXPECT_TRUE(home.system().commands_run.empty());

  home.system().env["AWS_PROFILE"] = "prod";
  auto missing = NewSession(home.shared_system());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "ConfigurationError: the profile \"prod\" does not exist in " +
                                        testing::HomePath(home.path(), ".aws/config") + " or " +
                                        testing::HomePath(home.path(), ".aws/credentials"));
}

// Credentials found while a request of the session is out (a scan's next page, say) travel on
// their own connection: the request still gets its answer.
TEST(SessionConfig, CredentialsDoNotDisturbARequestOnItsWay) {
  testing::TestHttpServer sts([](const testing::ServedRequest&) {
    return testing::Answer(200, testing::StsCredentialsXml("AssumeRoleWithWebIdentity", "ASIAWEB",
                                                           "web/secret", "web-token"));
  });
  testing::TestHttpServer table(
      [](const testing::ServedRequest&) { return testing::Answer(200, "{\"Count\":0}"); });
  testing::TestHome home;
  home.system().env = {{"HOME", home.path()},
                       {"USERPROFILE", home.path()},
                       {"AWS_REGION", "eu-west-1"},
                       {"AWS_WEB_IDENTITY_TOKEN_FILE", home.Write("jwt", "jwt-value")},
                       {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"},
                       {"AWS_ENDPOINT_URL_STS", sts.url()}};
  auto session = NewSession(home.shared_system());
  ASSERT_TRUE(session.ok()) << session.error().Text();
  session.value()->transport().Start(0, HttpRequest{.method = "POST", .url = table.url() + "/"});
  auto credentials = session.value()->GetCredentials();
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_EQ(credentials.value().access_key_id, "ASIAWEB");
  auto answer = session.value()->transport().Finish(0);
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer.value().body, "{\"Count\":0}");
  EXPECT_EQ(sts.requests().size(), 1u);
  EXPECT_EQ(table.requests().size(), 1u);
}

// The session's retries and the providers' sleep on the system's clock and draw from its
// random bytes: a test's twin sees every pause, and nothing reaches the real system.
TEST(SessionConfig, RetriesPaceByTheSystem) {
  int asked = 0;
  testing::TestHttpServer sts([&](const testing::ServedRequest&) {
    if (asked++ == 0) return testing::Answer(503, "<ErrorResponse/>");
    return testing::Answer(200, testing::StsCredentialsXml("AssumeRoleWithWebIdentity", "ASIAWEB",
                                                           "web/secret", "web-token"));
  });
  testing::TestHome home;
  base::MemorySystem& system = home.system();
  system.env = {{"HOME", home.path()},
                {"USERPROFILE", home.path()},
                {"AWS_REGION", "eu-west-1"},
                {"AWS_WEB_IDENTITY_TOKEN_FILE", home.Write("jwt", "jwt-value")},
                {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"},
                {"AWS_ENDPOINT_URL_STS", sts.url()}};
  system.random_byte = 0xff;
  auto session = NewSession(home.shared_system());
  ASSERT_TRUE(session.ok()) << session.error().Text();
  auto start = system.now;
  ASSERT_TRUE(session.value()->GetCredentials().ok());
  ASSERT_EQ(system.slept.size(), 1u);  // the providers' retry of STS
  EXPECT_GT(system.slept[0], std::chrono::milliseconds(0));
  EXPECT_EQ(system.now, start + system.slept[0]);

  const RetryHooks& hooks = session.value()->retry_hooks();
  hooks.sleep(std::chrono::milliseconds(40));
  EXPECT_EQ(system.slept.back(), std::chrono::milliseconds(40));
  EXPECT_GT(hooks.random(), 0.99);
  EXPECT_LT(hooks.random(), 1.0);
  system.random_byte = 0;
  EXPECT_EQ(hooks.random(), 0.0);
  system.random_unavailable = true;
  EXPECT_EQ(hooks.random(), 0.5);
}

TEST(SessionConfig, NewSessionFailsOnUnreadableSettings) {
  auto session = NewSession(systemWith({{"AWS_MAX_ATTEMPTS", "many"}}));
  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error().Text(),
            "ConfigurationError: AWS_MAX_ATTEMPTS must be a positive integer, not \"many\"");
  auto fine = NewSession(systemWith({{"AWS_REGION", "eu-west-1"}}));
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine.value()->settings().region, "eu-west-1");
}

}  // namespace
}  // namespace quillet::aws
