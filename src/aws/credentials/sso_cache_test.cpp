#include "aws/credentials/sso_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "aws/core/crypto.h"
#include "aws/core/rfc3339.h"
#include "aws/testing/test_fakes.h"
#include "base/path.h"
#include "base/testing/fake_env.h"
#include "base/testing/test_temp_dir.h"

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
  auto missing = LoadSsoToken("/cache/x.json", testing::FakeFiles({}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "the SSO token cache file /cache/x.json does not exist");
  auto unreadable = LoadSsoToken("/cache/x.json",
                                 testing::FakeFiles({{"/cache/x.json", testing::kUnreadableFile}}));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message, "cannot read /cache/x.json: Permission denied");
}

TEST(SsoTokenCache, StoresAtomicallyForTheOwnerOnly) {
  namespace fs = std::filesystem;
  base::TempDir temp;
  const std::string& dir = temp.path();
  std::string path = temp.Write(HexEncode(Sha1("my-sso").value()) + ".json", "{\"old\": true}");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);

  SsoToken token;
  token.access_token = "ACCESS \"quoted\" \\ back\nslash";
  token.expires_at = *ParseRfc3339("2024-02-29T12:00:00Z");
  token.refresh_token = "REFRESH";
  token.client_id = "client";
  token.client_secret = "CLIENT_SECRET";
  token.registration_expires_at = ParseRfc3339("2024-05-29T12:00:00Z");
  token.region = "eu-west-1";
  token.start_url = "https://corp.awsapps.com/start";
  ASSERT_TRUE(StoreSsoToken(path, token).ok());

#ifndef _WIN32  // Windows has access lists instead; the platform's own tests check them.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  auto loaded = LoadSsoToken(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().access_token, token.access_token);
  EXPECT_EQ(loaded.value().expires_at, token.expires_at);
  EXPECT_EQ(loaded.value().refresh_token, token.refresh_token);
  EXPECT_EQ(loaded.value().client_id, token.client_id);
  EXPECT_EQ(loaded.value().client_secret, token.client_secret);
  EXPECT_EQ(loaded.value().registration_expires_at, token.registration_expires_at);
  EXPECT_EQ(loaded.value().region, token.region);
  EXPECT_EQ(loaded.value().start_url, token.start_url);

  // The token file only: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  auto refused = StoreSsoToken(dir + "/absent/x.json", token);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace quillet::aws
