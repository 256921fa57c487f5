#include "aws/credentials/sso_cache.h"

#include <gtest/gtest.h>

#include <iterator>

#include "aws/core/crypto.h"
#include "aws/core/rfc3339.h"
#include "aws/testing/test_fakes.h"
#include "base/path.h"
#include "base/testing/fake_env.h"
#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

TEST(SsoTokenCache, FileNameIsSha1OfSessionOrStartUrl) {
  // Expected values from `printf %s TEXT | sha1sum`.
  struct Case {
    std::string key;
    std::string sha1;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"my-sso", "0ad374308c5a4e22f723adf10145eafad7c4031c"},
      {"https://my-sso-portal.awsapps.com/start", "c7aaaf71fcc8777ae2475525ed049d39fe16c484"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexEncode(Sha1(c.key).value()), c.sha1);
    auto path = SsoTokenCachePath(
        c.key, base::FakeEnv({{"HOME", "/home/op"}, {"USERPROFILE", "/home/op"}}));
    ASSERT_TRUE(path.ok());
    // Under the home directory, with the system's separator (as the AWS command line has it).
    const std::string s(1, base::kNativePaths.separator);
    EXPECT_EQ(path.value(),
              "/home/op" + s + ".aws" + s + "sso" + s + "cache" + s + c.sha1 + ".json");
  }
  EXPECT_FALSE(SsoTokenCachePath("my-sso", base::FakeEnv({})).ok());
}

TEST(SsoTokenCache, ParsesCurrentAndLegacyFiles) {
  auto full = ParseSsoToken(R"({"startUrl": "https://corp.awsapps.com/start",
      "region": "eu-west-1", "accessToken": "ACCESS_SECRET",
      "expiresAt": "2024-02-29T12:00:00Z", "clientId": "client-1",
      "clientSecret": "CLIENT_SECRET", "registrationExpiresAt": "2024-05-29T12:00:00Z",
      "refreshToken": "REFRESH_SECRET", "somethingNew": [1, 2]})",
                            "f.json");
  ASSERT_TRUE(full.ok()) << full.error().message;
  const SsoToken& t = full.value();
  EXPECT_EQ(t.access_token, "ACCESS_SECRET");
  EXPECT_EQ(t.expires_at, ParseRfc3339("2024-02-29T12:00:00Z"));
  EXPECT_EQ(t.refresh_token, "REFRESH_SECRET");
  EXPECT_EQ(t.client_id, "client-1");
  EXPECT_EQ(t.client_secret, "CLIENT_SECRET");
  EXPECT_EQ(t.registration_expires_at, ParseRfc3339("2024-05-29T12:00:00Z"));
  EXPECT_EQ(t.region, "eu-west-1");
  EXPECT_EQ(t.start_url, "https://corp.awsapps.com/start");

  auto legacy = ParseSsoToken(
      R"({"accessToken": "ACCESS_SECRET", "expiresAt": "2020-06-19T21:15:03UTC", "region": "us-east-2"})",
      "f.json");
  ASSERT_TRUE(legacy.ok()) << legacy.error().message;
  EXPECT_EQ(legacy.value().refresh_token, "");
  EXPECT_FALSE(legacy.value().registration_expires_at.has_value());
}

TEST(SsoTokenCache, RefusesBadFilesWithoutShowingTokens) {
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"accessToken": "ACCESS_SECRET", )", "f.json: not a JSON object"},
      {R"(["ACCESS_SECRET"])", "f.json: not a JSON object"},
      {"", "f.json: not a JSON object"},
      {R"({"expiresAt": "2024-02-29T12:00:00Z"})", "f.json: accessToken is missing"},
      {R"({"accessToken": 42, "expiresAt": "2024-02-29T12:00:00Z"})",
       "f.json: accessToken is not a string"},
      {R"({"accessToken": "ACCESS_SECRET"})", "f.json: expiresAt is missing"},
      {R"({"accessToken": "ACCESS_SECRET", "expiresAt": "tomorrow ACCESS_SECRET"})",
       "f.json: expiresAt is not an RFC 3339 time"},
      {R"({"accessToken": "ACCESS_SECRET", "expiresAt": "2024-02-29T12:00:00Z",
          "registrationExpiresAt": "soon"})",
       "f.json: registrationExpiresAt is not an RFC 3339 time"},
  };
  for (const auto& c : cases) {
    auto token = ParseSsoToken(c.json, "f.json");
    ASSERT_FALSE(token.ok()) << c.json;
    EXPECT_EQ(token.error().message.rfind(c.error, 0), 0u) << token.error().message;
    EXPECT_EQ(token.error().message.find("SECRET"), std::string::npos);
  }
  base::MemorySystem system;
  system.unreadable["/cache/x.json"] = "Permission denied";
  auto missing = LoadSsoToken(system, "/cache/y.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "the SSO token cache file /cache/y.json does not exist");
  auto unreadable = LoadSsoToken(system, "/cache/x.json");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message, "cannot read /cache/x.json: Permission denied");
}

// A refreshed token is written over the file as read: its fields in their places, the ones the
// file lacked after them, and what the program does not know kept as it was.
TEST(SsoTokenCache, WriteBackKeepsWhatItDoesNotKnow) {
  const std::string read =
      R"({"startUrl":"https://corp.awsapps.com/start","accessToken":"OLD",)"
      R"("expiresAt":"2024-02-29T11:00:00Z","clientId":"client","clientSecret":"OLD_SECRET",)"
      R"("refreshToken":"OLD_REFRESH","issuedBy":{"tool":"aws","v":[2,1]},"region":"eu-west-1"})";
  SsoToken token;
  token.access_token = "ACCESS \"quoted\" \\ back\nslash";
  token.expires_at = *ParseRfc3339("2024-02-29T12:00:00Z");
  token.refresh_token = "REFRESH";
  token.client_id = "client";
  token.client_secret = "CLIENT_SECRET";
  token.registration_expires_at = ParseRfc3339("2024-05-29T12:00:00Z");
  token.region = "eu-west-1";
  token.start_url = "https://corp.awsapps.com/start";
  std::string written = UpdatedSsoCache(read, token);
  EXPECT_EQ(written, R"({"startUrl":"https://corp.awsapps.com/start",)"
                     R"("accessToken":"ACCESS \"quoted\" \\ back\nslash",)"
                     R"("expiresAt":"2024-02-29T12:00:00Z","clientId":"client",)"
                     R"("clientSecret":"CLIENT_SECRET","refreshToken":"REFRESH",)"
                     R"("issuedBy":{"tool":"aws","v":[2,1]},"region":"eu-west-1",)"
                     R"("registrationExpiresAt":"2024-05-29T12:00:00Z"})");
  auto again = ParseSsoToken(written, "f.json");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value().access_token, token.access_token);
  EXPECT_EQ(again.value().refresh_token, token.refresh_token);
  EXPECT_EQ(again.value().registration_expires_at, token.registration_expires_at);

  // A legacy token without a refresh token leaves the file's other members alone.
  SsoToken legacy;
  legacy.access_token = "NEW";
  legacy.expires_at = token.expires_at;
  EXPECT_EQ(UpdatedSsoCache(R"({"accessToken":"OLD","expiresAt":"x","extra":1})", legacy),
            R"({"accessToken":"NEW","expiresAt":"2024-02-29T12:00:00Z","extra":1})");
}

}  // namespace
}  // namespace quillet::aws
