#include "aws/credentials/imds_credentials.h"

#include <gtest/gtest.h>

#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::MakeTestContext;
using testing::ServedRequest;
using testing::TestHome;
using testing::TestHttpServer;

const char kRoleCredentials[] =
    R"({"Code":"Success","LastUpdated":"2023-11-14T22:00:00Z","Type":"AWS-HMAC",)"
    R"("AccessKeyId":"ASIAINSTANCE","SecretAccessKey":"instance/secret","Token":"itoken",)"
    R"("Expiration":"2023-11-15T04:13:20Z"})";

// IMDSv2 as the documentation describes it; each step's answer can be replaced. A service
// with v1 set answers the GETs only without a token (IMDSv1).
struct Imds {
  CannedAnswer token = Answer(200, "imds-session-token");
  CannedAnswer roles = Answer(200, "ops-role\n");
  CannedAnswer credentials = Answer(200, kRoleCredentials);
  bool v1 = false;

  CannedAnswer Serve(const ServedRequest& request) const {
    if (request.target == "/latest/api/token") {
      const std::string* ttl = FindHeader(request.headers, "x-aws-ec2-metadata-token-ttl-seconds");
      if (request.method != "PUT" || ttl == nullptr) return Answer(400, "");
      return token;
    }
    const std::string* session = FindHeader(request.headers, "x-aws-ec2-metadata-token");
    bool authorised =
        v1 ? session == nullptr : session != nullptr && *session == "imds-session-token";
    if (request.method != "GET" || !authorised) return Answer(401, "");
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
    std::string config = "";
  } cases[] = {
      {.name = "success", .imds = {}, .want = "ASIAINSTANCE"},
      {.name = "IMDSv1 after 403",
       .imds = {.token = Answer(403, ""), .v1 = true},
       .want = "ASIAINSTANCE"},
      {.name = "IMDSv1 after 404",
       .imds = {.token = Answer(404, ""), .v1 = true},
       .want = "ASIAINSTANCE"},
      {.name = "IMDSv1 after 405",
       .imds = {.token = Answer(405, ""), .v1 = true},
       .want = "ASIAINSTANCE"},
      {.name = "IMDSv1 disabled by the environment",
       .imds = {.token = Answer(403, ""), .v1 = true},
       .want = "gave no session token (HTTP 403) and IMDSv1 is disabled",
       .found_nothing = true,
       .env = {{"AWS_EC2_METADATA_V1_DISABLED", "True"}}},
      {.name = "IMDSv1 disabled by the profile",
       .imds = {.token = Answer(404, ""), .v1 = true},
       .want = "gave no session token (HTTP 404) and IMDSv1 is disabled",
       .found_nothing = true,
       .config = "[default]\nec2_metadata_v1_disabled = true\n"},
      {.name = "the environment wins over the profile",
       .imds = {.token = Answer(405, ""), .v1 = true},
       .want = "ASIAINSTANCE",
       .env = {{"AWS_EC2_METADATA_V1_DISABLED", "false"}},
       .config = "[default]\nec2_metadata_v1_disabled = true\n"},
      {.name = "other refusals are no reason to fall back",
       .imds = {.token = Answer(400, ""), .v1 = true},
       .want = "gave no session token (HTTP 400)",
       .found_nothing = true},
      {.name = "disabled",
       .imds = {},
       .want = "AWS_EC2_METADATA_DISABLED is true",
       .found_nothing = true,
       .env = {{"AWS_EC2_METADATA_DISABLED", "TRUE"}}},
      {.name = "token not given",
       .imds = {.token = Answer(500, "")},
       .want = "gave no session token (HTTP 500)",
       .found_nothing = true},
      {.name = "a token that would end its header line",
       .imds = {.token = Answer(200, "imds-session-token\r\nX-Forged: 1")},
       .want = "gave a session token holding control characters"},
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
    TestHome home;
    home.Write(".aws/config", c.config);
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
      EXPECT_EQ(server.requests().size(), 3u) << c.name;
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
    TestHome home;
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
    TestHome home;
    home.Write(".aws/config", c.config);
    auto test = MakeTestContext(home, {.env = c.env});
    auto endpoint = ImdsEndpoint(test.context.env(), test.context.config->profile);
    EXPECT_EQ(endpoint.ok() ? endpoint.value() : endpoint.error().Text(), c.want) << c.config;
  }
}

}  // namespace
}  // namespace quillet::aws
