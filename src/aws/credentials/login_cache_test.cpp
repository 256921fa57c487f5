#include "aws/credentials/login_cache.h"

#include <gtest/gtest.h>

#include "aws/core/rfc3339.h"
#include "aws/testing/test_fakes.h"
#include "base/path.h"
#include "base/testing/fake_env.h"
#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

const char kSession[] = "arn:aws:iam::0123456789012:user/Admin";

// A cache file as "aws login" writes it, with a member of a newer version.
const char kCacheFile[] = R"({"accessToken": {"accessKeyId": "ASIAOLD",
  "secretAccessKey": "OLD_SECRET", "sessionToken": "OLD_SESSION", "accountId": "012345678901",
  "expiresAt": "2023-11-14T22:15:00Z"}, "tokenType": "urn:aws:params:oauth:token-type:access_token_sigv4",
  "clientId": "arn:aws:signin:::devtools/same-device", "refreshToken": "OLD_REFRESH",
  "idToken": "header.claims.signature", "dpopKey": "-----BEGIN EC PRIVATE KEY-----\nKEY\n-----END EC PRIVATE KEY-----\n",
  "signInRegion": "eu-west-1", "extra": {"nested": [1, 2.5, true, null, "\u00e9\"x"]}})";

TEST(LoginCache, FileNameIsSha256OfTheSession) {
  // The published test vectors of the login cache's file names.
  struct Case {
    std::string session;
    std::string file;
  } cases[] = {
      {kSession, "36db1d138ff460920374e4c3d8e01f53f9f73537e89c88d639f68393df0e2726.json"},
      {"arn:aws:sts::012345678910:assumed-role/Admin/admin",
       "4b0ba8f99f075c0633e122fd73346ce203a3faf18ea0310eb2d29df1bab2e255.json"},
  };
  const std::string s(1, base::kNativePaths.separator);
  for (const auto& c : cases) {
    auto path = LoginCachePath(c.session,
                               base::FakeEnv({{"HOME", "/home/op"}, {"USERPROFILE", "/home/op"}}));
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value(), "/home/op" + s + ".aws" + s + "login" + s + "cache" + s + c.file);
  }
  EXPECT_FALSE(LoginCachePath(kSession, base::FakeEnv({})).ok());
}

TEST(LoginCache, DirectoryFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "/var/cache/login"}}, "/var/cache/login"},
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "~/login"},
        {"HOME", "/home/op"},
        {"USERPROFILE", "/home/op"}},
       "/home/op" + std::string(1, base::kNativePaths.separator) + "login"},
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "$BASE/a/${SUB}/b"}, {"BASE", "/srv"}, {"SUB", "x"}},
       "/srv/a/x/b"},
      // Unknown names and a lone '$' stay as written.
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "/c/$NOPE/${NOPE}/$/${"}}, "/c/$NOPE/${NOPE}/$/${"},
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "${HOME}/x"}, {"HOME", "/h"}}, "/h/x"},
      // %NAME%, as cmd.exe writes it, is a reference on Windows only; unknown names, an empty
      // "%%" and a lone '%' stay as written.
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "%USERPROFILE%\\.aws\\login\\cache"},
        {"USERPROFILE", "C:\\Users\\Op 1"}},
       base::kPercentVariableReferences ? "C:\\Users\\Op 1\\.aws\\login\\cache"
                                        : "%USERPROFILE%\\.aws\\login\\cache"},
      {{{"AWS_LOGIN_CACHE_DIRECTORY", "/c/%NOPE%/%%/50%/%A%%B%"}, {"A", "1"}, {"B", "2"}},
       base::kPercentVariableReferences ? "/c/%NOPE%/%%/50%/12" : "/c/%NOPE%/%%/50%/%A%%B%"},
  };
  for (const auto& c : cases) {
    auto directory = LoginCacheDirectory(base::FakeEnv(c.env));
    ASSERT_TRUE(directory.ok()) << c.want;
    EXPECT_EQ(directory.value(), c.want);
  }
}

TEST(LoginCache, ParsesWhatAwsLoginWrites) {
  auto token = ParseLoginToken(kCacheFile, "f.json");
  ASSERT_TRUE(token.ok()) << token.error().message;
  const Credentials& c = token.value().credentials;
  EXPECT_EQ(c.access_key_id, "ASIAOLD");
  EXPECT_EQ(c.secret_access_key, "OLD_SECRET");
  EXPECT_EQ(c.session_token, "OLD_SESSION");
  EXPECT_EQ(c.account_id, "012345678901");
  EXPECT_EQ(c.expiration, ParseRfc3339("2023-11-14T22:15:00Z"));
  EXPECT_EQ(token.value().refresh_token, "OLD_REFRESH");
  EXPECT_EQ(token.value().client_id, "arn:aws:signin:::devtools/same-device");
  EXPECT_EQ(token.value().dpop_key.substr(0, 30), "-----BEGIN EC PRIVATE KEY-----");

  // Other tools write the expiry with a fraction or an offset.
  for (const char* expires : {"2023-11-14T22:15:00.000Z", "2023-11-14T23:15:00.123456789+01:00"}) {
    std::string text = kCacheFile;
    text.replace(text.find("2023-11-14T22:15:00Z"), 20, expires);
    auto other = ParseLoginToken(text, "f.json");
    ASSERT_TRUE(other.ok()) << expires;
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(*other.value().credentials.expiration),
              ParseRfc3339("2023-11-14T22:15:00Z"));
  }
}

TEST(LoginCache, IncompleteFilesNameEveryMissingMember) {
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {"", "the login cache file /c/f.json is not a JSON object"},
      {"[1]", "the login cache file /c/f.json is not a JSON object"},
      {"{}",
       "the login cache file /c/f.json lacks or has malformed accessToken, refreshToken, "
       "clientId, dpopKey"},
      {R"({"accessToken":{"accessKeyId":"A","secretAccessKey":"S","sessionToken":"T",
          "expiresAt":"tomorrow"},"refreshToken":"R","clientId":"C","dpopKey":7})",
       "the login cache file /c/f.json lacks or has malformed accessToken.accountId, "
       "accessToken.expiresAt, dpopKey"},
      {R"({"accessToken":"A","refreshToken":"R","clientId":"C","dpopKey":"K"})",
       "the login cache file /c/f.json lacks or has malformed accessToken"},
  };
  for (const auto& c : cases) {
    auto token = ParseLoginToken(c.json, "/c/f.json");
    ASSERT_FALSE(token.ok()) << c.json;
    EXPECT_EQ(token.error().message.substr(0, c.want.size()), c.want) << c.json;
    EXPECT_EQ(token.error().message.find("SECRET"), std::string::npos);
  }
  base::MemorySystem system;
  system.unreadable["/c/f.json"] = "Permission denied";
  auto missing = LoadLoginToken(system, "/c/none.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "the login cache file /c/none.json does not exist");
  auto unreadable = LoadLoginToken(system, "/c/f.json");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message,
            "cannot read the login cache file /c/f.json: Permission denied");
}

TEST(LoginCache, UpdateReplacesTheTokensAndKeepsEverythingElse) {
  auto token = ParseLoginToken(kCacheFile, "f.json");
  ASSERT_TRUE(token.ok());
  LoginToken refreshed = token.value();
  refreshed.credentials.access_key_id = "ASIANEW";
  refreshed.credentials.secret_access_key = "NEW_SECRET";
  refreshed.credentials.session_token = "NEW_SESSION";
  refreshed.credentials.expiration = ParseRfc3339("2023-11-14T22:28:20.750Z");
  refreshed.refresh_token = "NEW_REFRESH";
  std::string text = UpdatedLoginCache(kCacheFile, refreshed);
  EXPECT_EQ(text,
            R"({"accessToken":{"accessKeyId":"ASIANEW","secretAccessKey":"NEW_SECRET",)"
            R"("sessionToken":"NEW_SESSION","accountId":"012345678901",)"
            R"("expiresAt":"2023-11-14T22:28:20Z"},)"
            R"("tokenType":"urn:aws:params:oauth:token-type:access_token_sigv4",)"
            R"("clientId":"arn:aws:signin:::devtools/same-device","refreshToken":"NEW_REFRESH",)"
            R"("idToken":"header.claims.signature",)"
            R"("dpopKey":"-----BEGIN EC PRIVATE KEY-----\nKEY\n-----END EC PRIVATE KEY-----\n",)"
            R"("signInRegion":"eu-west-1","extra":{"nested":[1,2.5,true,null,"é\"x"]}})");
  auto again = ParseLoginToken(text, "f.json");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value().credentials.access_key_id, "ASIANEW");
  EXPECT_EQ(again.value().refresh_token, "NEW_REFRESH");
  EXPECT_EQ(again.value().dpop_key, token.value().dpop_key);
}

}  // namespace
}  // namespace quillet::aws
