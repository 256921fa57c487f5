#include "aws/credentials/container_credentials.h"

#include <gtest/gtest.h>

#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::FillIn;
using testing::MakeTestContext;
using testing::ServedRequest;
using testing::TestHome;
using testing::TestHttpServer;

TEST(ContainerCredentials, FullUriHostCheck) {
  base::MemorySystem system;
  system.hosts = {{"localhost", {"127.0.0.1", "::1"}},
                  {"mixed.example", {"127.0.0.1", "10.0.0.1"}},
                  {"nothing.example", {}}};
  struct Case {
    std::string uri;
    bool allowed;
  } cases[] = {
      {"https://credentials.example.com/v1", true},
      {"https://10.0.0.1/creds", true},
      {"http://127.0.0.1:8080/creds", true},
      {"http://127.42.0.9/", true},
      {"http://[::1]:9000/x", true},
      {"http://169.254.170.2/v2/credentials/id", true},
      {"http://169.254.170.23/v1/credentials", true},
      {"http://[fd00:ec2::23]/v1/credentials", true},
      {"http://[FD00:EC2:0::23]:80/", true},
      {"http://localhost:8080/creds", true},
      {"http://LOCALHOST/creds", true},
      {"http://169.254.169.254/latest", false},
      {"http://169.254.170.3/", false},
      {"http://10.0.0.1/creds", false},
      {"http://128.0.0.1/", false},
      {"http://[fd00:ec2::254]/", false},
      {"http://[::ffff:10.0.0.1]/", false},
      {"http://mixed.example/", false},
      {"http://nothing.example/", false},
      {"http://unknown.example/", false},
      {"http://127.0.0.1.example/", false},
  };
  for (const Case& c : cases) {
    auto url = ParseUrl(c.uri);
    ASSERT_TRUE(url.ok()) << c.uri;
    auto allowed = CheckContainerUri(url.value(), system);
    EXPECT_EQ(allowed.ok(), c.allowed)
        << c.uri << ": " << (allowed.ok() ? "" : allowed.error().message);
  }
}

const char kCredentials[] =
    R"({"AccessKeyId":"ASIACONTAINER","SecretAccessKey":"container/secret","Token":"ctoken",)"
    R"("Expiration":"2023-11-14T23:13:20Z","RoleArn":"arn:aws:iam::1:role/task"})";

TEST(ContainerCredentials, EndpointAnswersAndFailures) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;  // "{url}" stands for the server's URL
    std::string token_file{};                // content; written when not empty
    CannedAnswer answer = Answer(200, kCredentials);
    std::string want;           // the access key ID, or a part of the error text
    std::string authorization;  // the header the server must have seen; "-": no request
  } cases[] = {
      {.name = "full URI with a token",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "env-auth-token"}},
       .want = "ASIACONTAINER",
       .authorization = "env-auth-token"},
      {.name = "token file wins over the variable",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "env-auth-token"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", "{home}/token"}},
       .token_file = "file-auth-token\n",
       .want = "ASIACONTAINER",
       .authorization = "file-auth-token"},
      {.name = "no token",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"}},
       .want = "ASIACONTAINER",
       .authorization = ""},
      {.name = "nothing configured",
       .env = {},
       .want = "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and AWS_CONTAINER_CREDENTIALS_FULL_URI "
               "are not set",
       .authorization = "-"},
      {.name = "missing token file",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", "{home}/absent"}},
       .want = "cannot read AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE",
       .authorization = "-"},
      {.name = "token with a line break",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "env-auth-token\r\nX-Evil: 1"}},
       .want = "the container authorization token holds a line break",
       .authorization = "-"},
      {.name = "refused",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "env-auth-token"}},
       .answer = Answer(401, R"({"code":"InvalidToken","message":"bad token"})"),
       .want = "refused\ncaused by: UnknownError: bad token\n\tstatus code: 401",
       .authorization = "env-auth-token"},
      {.name = "not JSON",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"}},
       .answer = Answer(200, "<html/>"),
       .want = "the container credentials answer is not a JSON object",
       .authorization = ""},
      {.name = "no secret",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"}},
       .answer = Answer(200, R"({"AccessKeyId":"ASIA"})"),
       .want = "the container credentials answer lacks SecretAccessKey",
       .authorization = ""},
      {.name = "bad expiration",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"}},
       .answer = Answer(200, R"({"AccessKeyId":"A","SecretAccessKey":"s","Expiration":"soon"})"),
       .want = "Expiration that is not RFC 3339",
       .authorization = ""},
      {.name = "host not allowed",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://192.0.2.1/creds"}},
       .want = "AWS_CONTAINER_CREDENTIALS_FULL_URI: the host \"192.0.2.1\" is not allowed over "
               "http; use https, or a loopback address, 169.254.170.2, 169.254.170.23 or "
               "fd00:ec2::23",
       .authorization = "-"},
      {.name = "port out of range",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1:65536/creds"}},
       .want = "AWS_CONTAINER_CREDENTIALS_FULL_URI: the port \"65536\" is not a number from 1 "
               "to 65535",
       .authorization = "-"},
      {.name = "port zero",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1:0/creds"}},
       .want = "AWS_CONTAINER_CREDENTIALS_FULL_URI: the port \"0\" is not a number from 1 to 65535",
       .authorization = "-"},
      {.name = "host with control characters",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://x\x1b]0;pwned\x07\n/creds"}},
       .want = "AWS_CONTAINER_CREDENTIALS_FULL_URI: the host \"x\\x1b]0;pwned\\a\\n\"",
       .authorization = "-"},
      {.name = "token file path with control characters",
       .env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "{url}/creds"},
               {"AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", "{home}/ab\rsent"}},
       .want = "ab\\rsent: ",
       .authorization = "-"},
      {.name = "relative URI without a slash",
       .env = {{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "v2/credentials"}},
       .want = "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI must start with '/'",
       .authorization = "-"},
  };
  for (const Case& c : cases) {
    TestHttpServer server([&c](const ServedRequest&) { return c.answer; });
    TestHome home;
    if (!c.token_file.empty()) home.Write("token", c.token_file);
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : c.env) env[name] = FillIn(value, server.url(), home.path());
    auto test = MakeTestContext(home, {.env = env});
    auto credentials = ContainerCredentials(test.context);
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_NE(got.find(c.want), std::string::npos) << c.name << ": " << got;
    if (!credentials.ok()) {
      for (const char* secret : {"auth-token", "container/secret", "ctoken"}) {
        EXPECT_EQ(got.find(secret), std::string::npos) << c.name << ": " << secret;
      }
    }
    auto requests = server.requests();
    if (c.authorization == "-") {
      EXPECT_TRUE(requests.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/creds");
    const std::string* authorization = FindHeader(requests[0].headers, "authorization");
    EXPECT_EQ(authorization ? *authorization : "", c.authorization) << c.name;
  }
}

TEST(ContainerCredentials, UnreachableEndpointIsAFailure) {
  int closed_port;
  {
    TestHttpServer gone([](const ServedRequest&) { return Answer(200, ""); });
    closed_port = gone.port();
  }
  TestHome home;
  auto test = MakeTestContext(
      home, {.env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI",
                      "http://127.0.0.1:" + std::to_string(closed_port) + "/v1/secret-path"}}});
  auto credentials = ContainerCredentials(test.context);
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().code, "ContainerCredentialsError");
  EXPECT_NE(credentials.error().message.find("no answer from the container credentials endpoint at "
                                             "http://127.0.0.1:"),
            std::string::npos);
  EXPECT_EQ(credentials.error().Text().find("secret-path"), std::string::npos);
}

}  // namespace
}  // namespace quillet::aws
