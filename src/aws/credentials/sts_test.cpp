#include "aws/credentials/sts.h"

#include <gtest/gtest.h>

#include "aws/credentials/sso_portal.h"
#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::MakeTestContext;
using testing::ParseForm;
using testing::Scripted;
using testing::ServedRequest;
using testing::StsCredentialsXml;
using testing::StsErrorXml;
using testing::TestHome;
using testing::TestHttpServer;
using testing::TestNow;

const Credentials kSource{.access_key_id = "AKIDSOURCE",
                          .secret_access_key = "source/secret/key",
                          .session_token = "source-session-token"};

TEST(Sts, AssumeRoleSendsASignedFormAndReadsTheAnswer) {
  TestHttpServer sts(Scripted(
      {Answer(200, StsCredentialsXml("AssumeRole", "ASIAROLE", "role/secret", "role-token"))}));
  TestHome home;
  auto test = MakeTestContext(
      home, {.env = {{"AWS_ENDPOINT_URL_STS", sts.url()}, {"AWS_REGION", "eu-west-1"}}});
  RoleToAssume role{.role_arn = "arn:aws:iam::111111111111:role/ops",
                    .role_session_name = "me@example",
                    .external_id = "ext id/1",
                    .mfa_serial = "arn:aws:iam::111111111111:mfa/me",
                    .duration_seconds = 1800};
  auto credentials = AssumeRole(test.context, kSource, role, "123456");
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_EQ(credentials.value().access_key_id, "ASIAROLE");
  EXPECT_EQ(credentials.value().secret_access_key, "role/secret");
  EXPECT_EQ(credentials.value().session_token, "role-token");
  EXPECT_EQ(credentials.value().expiration, TestNow() + std::chrono::hours(1));

  auto requests = sts.requests();
  ASSERT_EQ(requests.size(), 1u);
  const ServedRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/");
  EXPECT_EQ(*FindHeader(sent.headers, "content-type"),
            "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(sent.body,
            "Action=AssumeRole&Version=2011-06-15&RoleArn=arn%3Aaws%3Aiam%3A%3A111111111111%3Arole"
            "%2Fops&RoleSessionName=me%40example&ExternalId=ext%20id%2F1&DurationSeconds=1800&"
            "SerialNumber=arn%3Aaws%3Aiam%3A%3A111111111111%3Amfa%2Fme&TokenCode=123456");
  EXPECT_EQ(*FindHeader(sent.headers, "x-amz-security-token"), "source-session-token");
  EXPECT_EQ(testing::CheckSignature(sent, sts.url(), kSource, "eu-west-1", "sts", TestNow()), "");
  Credentials wrong = kSource;
  wrong.secret_access_key = "another/secret";
  EXPECT_NE(testing::CheckSignature(sent, sts.url(), wrong, "eu-west-1", "sts", TestNow()), "");
}

TEST(Sts, AssumeRoleWithoutOptionsNamesItsOwnSession) {
  TestHttpServer sts(Scripted({Answer(200, StsCredentialsXml("AssumeRole", "ASIA", "s", "t"))}));
  TestHome home;
  auto test = MakeTestContext(home, {.env = {{"AWS_ENDPOINT_URL", sts.url()}}});
  ASSERT_TRUE(AssumeRole(test.context, kSource, {.role_arn = "arn:r"}, "").ok());
  EXPECT_EQ(ParseForm(sts.requests()[0].body),
            (std::map<std::string, std::string>{{"Action", "AssumeRole"},
                                                {"Version", "2011-06-15"},
                                                {"RoleArn", "arn:r"},
                                                {"RoleSessionName", "quillet-1700000000"}}));
  // No region configured: signed for us-east-1.
  EXPECT_EQ(
      testing::CheckSignature(sts.requests()[0], sts.url(), kSource, "us-east-1", "sts", TestNow()),
      "");
}

TEST(Sts, AnswersAndFailures) {
  std::string ok = StsCredentialsXml("AssumeRole", "ASIAOK", "ok/secret", "ok-token");
  struct Case {
    std::string name;
    std::vector<CannedAnswer> answers;
    std::string want;  // the access key ID, or the error's text
    size_t requests;
  } cases[] = {
      {"success", {Answer(200, ok)}, "ASIAOK", 1},
      {"refusal",
       {Answer(403, StsErrorXml("AccessDenied",
                                "User: me is not authorized to perform: sts:AssumeRole"))},
       "AccessDenied: User: me is not authorized to perform: sts:AssumeRole\n"
       "\tstatus code: 403, request id: req-err",
       1},
      {"expired source token",
       {Answer(403,
               StsErrorXml("ExpiredToken", "The security token included in the request is expired"),
               {{"x-amzn-RequestId", "hdr-id"}})},
       "ExpiredToken: The security token included in the request is expired\n"
       "\tstatus code: 403, request id: hdr-id",
       1},
      {"throttled, then served",
       {Answer(400, StsErrorXml("Throttling", "Rate exceeded")), Answer(200, ok)},
       "ASIAOK",
       2},
      {"server errors until the attempts run out",
       {Answer(503, "<html>Service Unavailable</html>")},
       "UnknownError: STS answered with an error that is not an STS error document\n"
       "\tstatus code: 503, request id: ",
       3},
      {"answer is not XML",
       {Answer(200, "{\"json\": true}")},
       "SerializationError: the AssumeRole answer is not XML (malformed XML at byte 0: no root "
       "element)",
       1},
      {"answer of another action",
       {Answer(200, StsCredentialsXml("GetSessionToken", "ASIA", "s", "t"))},
       "SerializationError: the AssumeRole answer holds no AssumeRoleResult Credentials",
       1},
      {"answer without a session token",
       {Answer(200, StsCredentialsXml("AssumeRole", "ASIA", "s", ""))},
       "SerializationError: the AssumeRole answer lacks SessionToken",
       1},
      {"answer with a bad expiration",
       {Answer(200, StsCredentialsXml("AssumeRole", "ASIA", "s", "t", "tomorrow"))},
       "SerializationError: the AssumeRole answer lacks an RFC 3339 Expiration",
       1},
  };
  for (const Case& c : cases) {
    TestHttpServer sts(Scripted(c.answers));
    TestHome home;
    auto test = MakeTestContext(home, {.env = {{"AWS_ENDPOINT_URL_STS", sts.url()}}});
    auto credentials = AssumeRole(test.context, kSource, {.role_arn = "arn:r"}, "");
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(sts.requests().size(), c.requests) << c.name;
    EXPECT_EQ(got.find("secret"), std::string::npos) << c.name;
  }
}

TEST(Sts, WebIdentityIsUnsignedAndCarriesTheToken) {
  std::string ok =
      StsCredentialsXml("AssumeRoleWithWebIdentity", "ASIAWEB", "web/secret", "web-token");
  struct Case {
    std::string name;
    std::vector<CannedAnswer> answers;
    std::string want;
    size_t requests;
  } cases[] = {
      {"success", {Answer(200, ok)}, "ASIAWEB", 1},
      {"refusal",
       {Answer(400, StsErrorXml("InvalidIdentityToken", "Couldn't retrieve verification key"))},
       "InvalidIdentityToken: Couldn't retrieve verification key\n"
       "\tstatus code: 400, request id: req-err",
       1},
      {"identity provider unreachable, then served",
       {Answer(400, StsErrorXml("IDPCommunicationError", "timeout")), Answer(200, ok)},
       "ASIAWEB",
       2},
      {"the answer of AssumeRole",
       {Answer(200, StsCredentialsXml("AssumeRole", "A", "s", "t"))},
       "SerializationError: the AssumeRoleWithWebIdentity answer holds no "
       "AssumeRoleWithWebIdentityResult Credentials",
       1},
  };
  for (const Case& c : cases) {
    TestHttpServer sts(Scripted(c.answers));
    TestHome home;
    auto test = MakeTestContext(home, {.env = {{"AWS_ENDPOINT_URL_STS", sts.url()}}});
    RoleToAssume role{.role_arn = "arn:aws:iam::1:role/web", .duration_seconds = 900};
    auto credentials = AssumeRoleWithWebIdentity(test.context, role, "eyJ.header.sig");
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_EQ(got, c.want) << c.name;
    auto requests = sts.requests();
    ASSERT_EQ(requests.size(), c.requests) << c.name;
    const ServedRequest& sent = requests[0];
    EXPECT_EQ(FindHeader(sent.headers, "authorization"), nullptr);
    EXPECT_EQ(ParseForm(sent.body),
              (std::map<std::string, std::string>{{"Action", "AssumeRoleWithWebIdentity"},
                                                  {"Version", "2011-06-15"},
                                                  {"RoleArn", "arn:aws:iam::1:role/web"},
                                                  {"RoleSessionName", "quillet-1700000000"},
                                                  {"WebIdentityToken", "eyJ.header.sig"},
                                                  {"DurationSeconds", "900"}}));
    EXPECT_EQ(got.find("eyJ"), std::string::npos);
  }
}

TEST(Sts, EndpointFollowsTheSettings) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string config;
    std::string want;  // "url region" or the error's text
  } cases[] = {
      {{}, "", "https://sts.us-east-1.amazonaws.com/ us-east-1"},
      {{{"AWS_REGION", "eu-west-1"}}, "", "https://sts.eu-west-1.amazonaws.com/ eu-west-1"},
      {{{"AWS_DEFAULT_REGION", "ap-south-1"}},
       "[default]\nregion = eu-west-1\n",
       "https://sts.ap-south-1.amazonaws.com/ ap-south-1"},
      {{},
       "[default]\nregion = cn-north-1\n",
       "https://sts.cn-north-1.amazonaws.com.cn/ cn-north-1"},
      {{{"AWS_ENDPOINT_URL_STS", "http://127.0.0.1:9/sts"}, {"AWS_REGION", "eu-west-1"}},
       "",
       "http://127.0.0.1:9/sts/ eu-west-1"},
      {{},
       "[default]\nservices = local\n[services local]\nsts =\n  endpoint_url = "
       "http://localhost:7\n",
       "http://localhost:7/ us-east-1"},
      {{{"AWS_ENDPOINT_URL_STS", "http://127.0.0.1:9"},
        {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}},
       "",
       "https://sts.us-east-1.amazonaws.com/ us-east-1"},
      {{{"AWS_REGION", "eu-west-1/evil"}},
       "",
       "InvalidRegion: \"eu-west-1/evil\" is not a valid region name"},
      {{{"AWS_ENDPOINT_URL_STS", "ftp://x"}},
       "",
       "InvalidEndpoint: invalid endpoint URL \"ftp://x\": the scheme is neither http nor https"},
  };
  for (const Case& c : cases) {
    TestHome home;
    home.Write(".aws/config", c.config);
    auto test = MakeTestContext(home, {.env = c.env});
    auto endpoint = ResolveStsEndpoint(test.context);
    std::string got = endpoint.ok() ? endpoint.value().url + " " + endpoint.value().region
                                    : endpoint.error().Text();
    EXPECT_EQ(got, c.want) << c.config;
  }
}

// The texts of a service's error answer come escaped: they cannot add lines to the log.
TEST(ServiceErrors, ControlCharactersOfTheAnswerAreEscaped) {
  HttpResponse sts{.status_code = 403,
                   .body =
                       "<ErrorResponse><Error><Code>Access\x1b[8mDenied</Code>"
                       "<Message>no\r\nforged line</Message></Error>"
                       "<RequestId>id\x07</RequestId></ErrorResponse>"};
  EXPECT_EQ(DecodeStsError(sts).Text(),
            "Access\\x1b[8mDenied: no\\r\\nforged line\n\tstatus code: 403, request id: id\\a");
  HttpResponse json{.status_code = 400,
                    .headers = {{"x-amzn-RequestId", "r\x1b"}},
                    .body = R"({"error":"invalid\u001bgrant","error_description":"a\nb"})"};
  EXPECT_EQ(DecodeJsonServiceError(json).Text(),
            "invalid\\x1bgrant: a\\nb\n\tstatus code: 400, request id: r\\x1b");
}

}  // namespace
}  // namespace quillet::aws
