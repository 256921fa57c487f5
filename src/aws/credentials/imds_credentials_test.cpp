#include "aws/credentials/imds_credentials.h"

#include <gtest/gtest.h>

#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::MakeTestContext;
using testing::ServedRequest;
using testing::TempDir;
using testing::TestHttpServer;

const char kRoleCredentials[] =
    R"({"Code":"Success","LastUpdated":"2023-11-14T22:00:00Z","Type":"AWS-HMAC",)"
    R"("AccessKeyId":"ASIAINSTANCE","SecretAccessKey":"instance/secret","Token":"itoken",)"
    R"("Expiration":"2023-11-15T04:13:20Z"})";

// IMDSv2 as the documentation describes it; each step's answer can be replaced.
struct Imds {
  CannedAnswer token = Answer(200, "imds-session-token");
  CannedAnswer roles = Answer(200, "ops-role\n");
  CannedAnswer credentials = Answer(200, kRoleCredentials);

  CannedAnswer Serve(const ServedRequest& request) const {
    if (request.target == "/latest/api/token") {
      const std::string* ttl = FindHeader(request.headers, "x-aws-ec2-metadata-token-ttl-seconds");
      if (request.method != "PUT" || ttl == nullptr) return Answer(400, "");
      return token;
    }
    const std::string* session = FindHeader(request.headers, "x-aws-ec2-metadata-token");
    if (request.method != "GET" || session == nullptr || *session != "imds-session-token") {
      return Answer(401, "");
    }
    if (request.target == "/latest/meta-data/iam/security-credentials/") return roles;
    if (request.target == "/latest/meta-data/iam/security-credentials/ops-role") return credentials;
    return Answer(404, "");
  }
};

TEST(ImdsCredentials, SessionTokenRoleAndCredentials) {
  struct Case {
    std::string name;
    Imds imds;
    std::string want;  // the access key ID, or the error's text
    bool found_nothing = false;
    std::map<std::string, std::string> env = {};
  } cases[] = {
      {.name = "success", .imds = {}, .want = "ASIAINSTANCE"},
      {.name = "disabled",
       .imds = {},
       .want = "AWS_EC2_METADATA_DISABLED is true",
       .found_nothing = true,
       .env = {{"AWS_EC2_METADATA_DISABLED", "TRUE"}}},
      {.name = "token refused",
       .imds = {.token = Answer(403, "")},
       .want = "gave no session token (HTTP 403)",
       .found_nothing = true},
      {.name = "no role",
       .imds = {.roles = Answer(404, "")},
       .want = "the EC2 instance has no IAM role",
       .found_nothing = true},
      {.name = "role credentials refused",
       .imds = {.credentials = Answer(500, "")},
       .want = "EC2MetadataError: the instance metadata service refused the credentials of role "
               "ops-role (HTTP 500)"},
      {.name = "role credentials failing",
       .imds = {.credentials = Answer(200, R"({"Code":"AssumeRoleUnauthorizedAccess"})")},
       .want = "EC2MetadataError: the instance metadata service answered with Code "
               "\"AssumeRoleUnauthorizedAccess\""},
      {.name = "role credentials not JSON",
       .imds = {.credentials = Answer(200, "Access denied")},
       .want = "EC2MetadataError: the instance metadata service answer is not a JSON object"},
  };
  for (const Case& c : cases) {
    TestHttpServer server([&c](const ServedRequest& request) { return c.imds.Serve(request); });
    TempDir home;
    std::map<std::string, std::string> env = c.env;
    env["AWS_EC2_METADATA_SERVICE_ENDPOINT"] = server.url();
    auto test = MakeTestContext(home, {.env = env});
    auto credentials = ImdsCredentials(test.context);
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_NE(got.find(c.want), std::string::npos) << c.name << ": " << got;
    if (!credentials.ok()) {
      EXPECT_EQ(credentials.error().code == kCredentialsNotFound, c.found_nothing) << c.name;
      EXPECT_EQ(got.find("imds-session-token"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(credentials.value().secret_access_key, "instance/secret");
      EXPECT_EQ(credentials.value().session_token, "itoken");
      EXPECT_EQ(server.requests().size(), 3u);
    }
  }
}

TEST(ImdsCredentials, NoServiceMeansNothingFoundQuickly) {
  int closed_port;
  {
    TestHttpServer gone([](const ServedRequest&) { return Answer(200, ""); });
    closed_port = gone.port();
  }
  TestHttpServer silent([](const ServedRequest&) { return CannedAnswer{.hang = true}; });
  for (std::string endpoint : {"http://127.0.0.1:" + std::to_string(closed_port), silent.url()}) {
    TempDir home;
    auto test = MakeTestContext(home, {.env = {{"AWS_EC2_METADATA_SERVICE_ENDPOINT", endpoint}}});
    auto credentials = ImdsCredentials(test.context);
    ASSERT_FALSE(credentials.ok()) << endpoint;
    EXPECT_EQ(credentials.error().code, kCredentialsNotFound) << endpoint;
    EXPECT_NE(credentials.error().message.find("no instance metadata service answered at " +
                                               endpoint + "/: "),
              std::string::npos)
        << credentials.error().message;
  }
  EXPECT_EQ(silent.requests().size(), 1u);  // one attempt, given up after the time-out
}

TEST(ImdsCredentials, EndpointSettings) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string config;
    std::string want;
  } cases[] = {
      {{}, "", "http://169.254.169.254/"},
      {{{"AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE", "IPv6"}}, "", "http://[fd00:ec2::254]/"},
      {{}, "[default]\nec2_metadata_service_endpoint_mode = ipv6\n", "http://[fd00:ec2::254]/"},
      {{{"AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE", "IPv4"}},
       "[default]\nec2_metadata_service_endpoint_mode = IPv6\n",
       "http://169.254.169.254/"},
      {{{"AWS_EC2_METADATA_SERVICE_ENDPOINT", "http://127.0.0.1:1338"},
        {"AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE", "IPv6"}},
       "",
       "http://127.0.0.1:1338/"},
      {{}, "[default]\nec2_metadata_service_endpoint = http://[::1]:80\n", "http://[::1]:80/"},
      {{{"AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE", "IPv5"}},
       "",
       "ConfigurationError: the EC2 metadata service endpoint mode must be IPv4 or IPv6, not "
       "\"IPv5\""},
      {{{"AWS_EC2_METADATA_SERVICE_ENDPOINT", "169.254.169.254"}},
       "",
       "ConfigurationError: invalid endpoint URL \"169.254.169.254\": no scheme"},
  };
  for (const Case& c : cases) {
    TempDir home;
    home.Write(".aws/config", c.config);
    auto test = MakeTestContext(home, {.env = c.env});
    auto endpoint = ImdsEndpoint(test.context.env, test.context.config->profile);
    EXPECT_EQ(endpoint.ok() ? endpoint.value() : endpoint.error().Text(), c.want) << c.config;
  }
}

}  // namespace
}  // namespace quillet::aws
