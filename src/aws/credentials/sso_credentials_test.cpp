#include "aws/credentials/sso_credentials.h"

#include <gtest/gtest.h>

#include "aws/core/crypto.h"
#include "aws/credentials/profile_credentials.h"
#include "aws/credentials/sso_cache.h"
#include "aws/credentials/sso_portal.h"
#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::MakeTestContext;
using testing::ServedRequest;
using testing::TestHome;
using testing::TestHttpServer;
using testing::TestNow;

const char kConfig[] = R"([profile dev]
sso_session = corp
sso_account_id = 111122223333
sso_role_name = ReadOnly
[sso-session corp]
sso_start_url = https://corp.awsapps.com/start
sso_region = eu-west-1
[profile legacy]
sso_start_url = https://legacy.awsapps.com/start
sso_region = us-east-2
sso_account_id = 444455556666
sso_role_name = Admin
)";

const char kValid[] = "2023-11-14T23:13:20Z";       // an hour after TestNow
const char kNearExpiry[] = "2023-11-14T22:16:20Z";  // three minutes after
const char kExpired[] = "2023-11-14T22:00:00Z";

// Secrets that must never show in an error text.
const char* const kSecrets[] = {"cached-access-token", "cached-refresh-token",
                                "client-secret-value", "new-access-token", "sso/secret/key"};

std::string cacheJson(const std::string& expires_at, bool with_registration,
                      const std::string& registration_expires = "2024-01-01T00:00:00Z") {
  std::string json = R"({"accessToken":"cached-access-token","expiresAt":")" + expires_at + "\"";
  if (with_registration) {
    json += R"(,"refreshToken":"cached-refresh-token","clientId":"client-id",)"
            R"("clientSecret":"client-secret-value","registrationExpiresAt":")" +
            registration_expires + R"(","region":"eu-west-1")";
  }
  return json + "}";
}

CannedAnswer roleCredentials() {
  return Answer(200, R"({"roleCredentials":{"accessKeyId":"ASIASSO","secretAccessKey":)"
                     R"("sso/secret/key","sessionToken":"sso-session-token",)"
                     R"("expiration":1700003600000}})");
}

CannedAnswer refreshed() {
  return Answer(200, R"({"accessToken":"new-access-token","expiresIn":3600,)"
                     R"("refreshToken":"new-refresh-token","tokenType":"Bearer"})");
}

CannedAnswer unauthorized() {
  return Answer(401, R"({"message":"Session token not found or invalid"})",
                {{"x-amzn-ErrorType", "UnauthorizedException:http://internal.amazon.com/"}});
}

struct Case {
  std::string name;
  std::string profile = "dev";
  std::string cache{};  // the token file's content; empty: no file
  CannedAnswer oidc = refreshed();
  CannedAnswer portal = roleCredentials();
  std::string want;               // the access key ID, or a part of the error's text
  std::string portal_token = "";  // the bearer token the portal must have seen; "": no call
  bool refreshes = false;         // whether SSO-OIDC must have been asked
};

TEST(SsoCredentials, CachedTokensRefreshAndRefusals) {
  std::string hint = "; run \"aws sso login --profile dev\" to log in again";
  const Case cases[] = {
      {.name = "valid session token",
       .cache = cacheJson(kValid, true),
       .want = "ASIASSO",
       .portal_token = "cached-access-token"},
      {.name = "valid legacy token",
       .profile = "legacy",
       .cache = cacheJson(kValid, false),
       .want = "ASIASSO",
       .portal_token = "cached-access-token"},
      {.name = "no cached token", .want = "does not exist" + hint},
      {.name = "cache is not JSON", .cache = "{not json", .want = "not a JSON object"},
      {.name = "cache lacks expiresAt",
       .cache = R"({"accessToken":"cached-access-token"})",
       .want = "expiresAt is missing" + hint},
      {.name = "expired legacy token cannot be refreshed",
       .profile = "legacy",
       .cache = cacheJson(kExpired, false),
       .want = "expired at 2023-11-14T22:00:00Z; run \"aws sso login --profile legacy\""},
      {.name = "near expiry: refreshed",
       .cache = cacheJson(kNearExpiry, true),
       .want = "ASIASSO",
       .portal_token = "new-access-token",
       .refreshes = true},
      {.name = "expired: refreshed",
       .cache = cacheJson(kExpired, true),
       .want = "ASIASSO",
       .portal_token = "new-access-token",
       .refreshes = true},
      {.name = "near expiry, refresh refused: the old token still serves",
       .cache = cacheJson(kNearExpiry, true),
       .oidc =
           Answer(400, R"({"error":"invalid_grant","error_description":"Invalid refresh token"})"),
       .want = "ASIASSO",
       .portal_token = "cached-access-token",
       .refreshes = true},
      {.name = "expired, refresh refused",
       .cache = cacheJson(kExpired, true),
       .oidc =
           Answer(400, R"({"error":"invalid_grant","error_description":"Invalid refresh token"})"),
       .want = "has expired and could not be refreshed" + hint +
               "\ncaused by: invalid_grant: Invalid refresh token\n\tstatus code: 400",
       .refreshes = true},
      {.name = "expired with an expired registration",
       .cache = cacheJson(kExpired, true, "2023-11-01T00:00:00Z"),
       .want = "expired at 2023-11-14T22:00:00Z" + hint},
      {.name = "portal refuses the token",
       .cache = cacheJson(kValid, true),
       .portal = unauthorized(),
       .want = "the IAM Identity Center portal refused the token in",
       .portal_token = "cached-access-token"},
      {.name = "portal answers nonsense",
       .cache = cacheJson(kValid, true),
       .portal = Answer(200, R"({"roleCredentials":{"accessKeyId":"A"}})"),
       .want = "SSOError: profile \"dev\": cannot get the credentials of role ReadOnly in account "
               "111122223333\ncaused by: SerializationError: the GetRoleCredentials answer lacks",
       .portal_token = "cached-access-token"},
      {.name = "portal answers an expiration the clock cannot hold",
       .cache = cacheJson(kValid, true),
       .portal = Answer(200, R"({"roleCredentials":{"accessKeyId":"A","secretAccessKey":"s",)"
                             R"("sessionToken":"t","expiration":9223372036854775807}})"),
       .want = "caused by: SerializationError: the GetRoleCredentials answer has an expiration "
               "out of range",
       .portal_token = "cached-access-token"},
      {.name = "portal forbids the role",
       .cache = cacheJson(kValid, true),
       .portal =
           Answer(403, R"({"message":"No access"})", {{"x-amzn-ErrorType", "ForbiddenException"}}),
       .want = "caused by: ForbiddenException: No access\n\tstatus code: 403",
       .portal_token = "cached-access-token"},
  };
  for (const Case& c : cases) {
    TestHttpServer server([&c](const ServedRequest& request) {
      return request.target.starts_with("/token") ? c.oidc : c.portal;
    });
    TestHome home;
    home.Write(".aws/config", kConfig);
    std::string key = c.profile == "dev" ? "corp" : "https://legacy.awsapps.com/start";
    std::string cache_path =
        home.path() + "/.aws/sso/cache/" + HexEncode(Sha1(key).value()) + ".json";
    if (!c.cache.empty())
      home.Write(".aws/sso/cache/" + HexEncode(Sha1(key).value()) + ".json", c.cache);
    auto test = MakeTestContext(home, {.env = {{"AWS_PROFILE", c.profile},
                                               {"AWS_ENDPOINT_URL_SSO", server.url()},
                                               {"AWS_ENDPOINT_URL_SSO_OIDC", server.url()}}});
    auto credentials = ProfileCredentials(test.context);
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_NE(got.find(c.want), std::string::npos) << c.name << ": " << got;
    if (!credentials.ok()) {
      EXPECT_TRUE(credentials.error().code == "SSOTokenError" ||
                  credentials.error().code == "SSOError")
          << c.name;
      for (const char* secret : kSecrets) EXPECT_EQ(got.find(secret), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(credentials.value().secret_access_key, "sso/secret/key");
      EXPECT_EQ(credentials.value().session_token, "sso-session-token");
      EXPECT_EQ(credentials.value().expiration, TestNow() + std::chrono::hours(1));
    }
    bool refreshed_token = false;
    std::string portal_token;
    for (const ServedRequest& request : server.requests()) {
      if (request.target.starts_with("/token")) {
        refreshed_token = true;
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body,
                  R"({"clientId":"client-id","clientSecret":"client-secret-value",)"
                  R"("grantType":"refresh_token","refreshToken":"cached-refresh-token"})");
      } else {
        EXPECT_EQ(request.method, "GET");
        std::string account = c.profile == "dev" ? "111122223333" : "444455556666";
        std::string role = c.profile == "dev" ? "ReadOnly" : "Admin";
        EXPECT_EQ(request.target,
                  "/federation/credentials?account_id=" + account + "&role_name=" + role);
        portal_token = *FindHeader(request.headers, "x-amz-sso_bearer_token");
      }
    }
    EXPECT_EQ(refreshed_token, c.refreshes) << c.name;
    EXPECT_EQ(portal_token, c.portal_token) << c.name;
  }
}

// A lifetime longer than a day is cut to a day before it meets the clock.
TEST(SsoCredentials, RefreshedTokenIsWrittenBack) {
  const struct {
    const char* expires_in;
    std::chrono::seconds lifetime;
  } cases[] = {{"3600", std::chrono::hours(1)},
               {"10000000000", std::chrono::hours(24)},
               {"9223372036854775807", std::chrono::hours(24)}};
  for (const auto& c : cases) {
    CannedAnswer token =
        Answer(200, std::string(R"({"accessToken":"new-access-token","expiresIn":)") +
                        c.expires_in + R"(,"refreshToken":"new-refresh-token"})");
    TestHttpServer server([&token](const ServedRequest& request) {
      return request.target.starts_with("/token") ? token : roleCredentials();
    });
    TestHome home;
    home.Write(".aws/config", kConfig);
    // A member the program does not know stays in the file.
    std::string path =
        home.Write(".aws/sso/cache/" + HexEncode(Sha1("corp").value()) + ".json",
                   R"({"issuedBy":{"tool":"aws"},)" + cacheJson(kNearExpiry, true).substr(1));
    auto test = MakeTestContext(home, {.env = {{"AWS_PROFILE", "dev"},
                                               {"AWS_ENDPOINT_URL_SSO", server.url()},
                                               {"AWS_ENDPOINT_URL_SSO_OIDC", server.url()}}});
    ASSERT_TRUE(ProfileCredentials(test.context).ok()) << c.expires_in;
    auto stored = LoadSsoToken(home.system(), path);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    const SsoToken& saved = stored.value().token;
    EXPECT_EQ(saved.access_token, "new-access-token");
    EXPECT_EQ(saved.refresh_token, "new-refresh-token");
    EXPECT_EQ(saved.expires_at, TestNow() + c.lifetime) << c.expires_in;
    EXPECT_EQ(saved.client_secret, "client-secret-value");
    EXPECT_TRUE(stored.value().text.starts_with(R"({"issuedBy":{"tool":"aws"},)"))
        << stored.value().text;
  }
}

// A refreshed token that cannot be written back still serves the run, after a notice that
// names the file and the reason.
TEST(SsoCredentials, RefreshedTokenThatCannotBeSavedServesThisRun) {
  TestHttpServer server([](const ServedRequest& request) {
    return request.target.starts_with("/token")
               ? Answer(200, R"({"accessToken":"new-access-token","expiresIn":3600})")
               : roleCredentials();
  });
  TestHome home;
  home.Write(".aws/config", kConfig);
  std::string path = home.Write(".aws/sso/cache/" + HexEncode(Sha1("corp").value()) + ".json",
                                cacheJson(kNearExpiry, true));
  home.system().refused_writes[path] = "Read-only file system";
  auto test = MakeTestContext(home, {.env = {{"AWS_PROFILE", "dev"},
                                             {"AWS_ENDPOINT_URL_SSO", server.url()},
                                             {"AWS_ENDPOINT_URL_SSO_OIDC", server.url()}}});
  ::testing::internal::CaptureStderr();
  auto credentials = ProfileCredentials(test.context);
  std::string notice = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_NE(notice.find("the refreshed IAM Identity Center token cannot be saved (cannot replace " +
                        path + ": Read-only file system); it serves this run only\n"),
            std::string::npos)
      << notice;
  for (const char* secret : kSecrets) EXPECT_EQ(notice.find(secret), std::string::npos);
  EXPECT_EQ(home.system().files[path], cacheJson(kNearExpiry, true));
}

// A token file that another program holds without sharing it (Windows) is named, and the
// operator is not sent to log in again.
TEST(SsoCredentials, TokenFileInUseIsNotALoginMatter) {
  TestHome home;
  home.Write(".aws/config", kConfig);
  std::string path = home.Write(".aws/sso/cache/" + HexEncode(Sha1("corp").value()) + ".json",
                                cacheJson(kValid, true));
  home.system().in_use.insert(path);
  auto test = MakeTestContext(home, {.env = {{"AWS_PROFILE", "dev"}}});
  auto credentials = ProfileCredentials(test.context);
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().Text(),
            "SSOTokenError: profile \"dev\": " + path +
                " is in use by another program; try again once it has closed the file");
}

TEST(SsoCredentials, ServiceHostsFollowTheSsoRegion) {
  TestHome home;
  home.Write(".aws/config", kConfig);
  auto test = MakeTestContext(home, {});
  EXPECT_EQ(SsoPortalUrl(test.context, "eu-west-1").value(),
            "https://portal.sso.eu-west-1.amazonaws.com/");
  EXPECT_EQ(SsoOidcUrl(test.context, "cn-north-1").value(),
            "https://oidc.cn-north-1.amazonaws.com.cn/");
  EXPECT_FALSE(SsoPortalUrl(test.context, "eu-west-1.evil.example/x").ok());
}

}  // namespace
}  // namespace quillet::aws
