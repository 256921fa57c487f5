#include "aws/credentials/login_credentials.h"

#include <gtest/gtest.h>

#include <simdjson.h>

#include <algorithm>
#include <regex>
#include <set>

#include "aws/core/rfc3339.h"
#include "aws/credentials/login_cache.h"
#include "aws/credentials/login_dpop.h"
#include "aws/credentials/signin.h"
#include "aws/testing/test_provider_context.h"
#include "base/testing/fake_env.h"
#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::MakeTestContext;
using testing::Scripted;
using testing::ServedRequest;
using testing::TestHome;
using testing::TestHttpServer;
using testing::TestNow;

const char kSession[] = "arn:aws:iam::012345678901:user/Admin";

// A P-256 key as "aws login" writes it (SEC1), made for these tests.
const char kKey[] =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIHno+UZiTa7zVNfTDGYtj8sL5BtNHUbxylp5fzLkUMckoAoGCCqGSM49\n"
    "AwEHoUQDQgAEamkr9HnNIO5WKehvM+YDFUIB+q42eRnzO2mzYTNW5L3XXOGDXgVA\n"
    "odKvVsVKv1vSUpV0Jh14Mz2GObmJ6yXvIA==\n"
    "-----END EC PRIVATE KEY-----\n";

std::string cacheJson(std::chrono::system_clock::time_point expires,
                      const std::string& key_id = "ASIAOLD") {
  std::string key = kKey;
  for (size_t at; (at = key.find('\n')) != std::string::npos;) key.replace(at, 1, "\\n");
  return R"({"accessToken":{"accessKeyId":")" + key_id +
         R"(","secretAccessKey":"OLD_SECRET","sessionToken":"OLD_SESSION",)"
         R"("accountId":"012345678901","expiresAt":")" +
         FormatRfc3339(expires) +
         R"("},"tokenType":"aws_sigv4","clientId":"arn:aws:signin:::devtools/same-device",)"
         R"("refreshToken":"OLD_REFRESH","idToken":"id.token.jwt","dpopKey":")" +
         key + R"(","signInRegion":"eu-west-1"})";
}

const char kRefreshed[] =
    R"({"accessToken":{"accessKeyId":"ASIANEW","secretAccessKey":"NEW_SECRET",)"
    R"("sessionToken":"NEW_SESSION"},"expiresIn":900,"refreshToken":"NEW_REFRESH",)"
    R"("tokenType":"aws_sigv4"})";

CannedAnswer signInError(int status, const std::string& type, const std::string& code) {
  return Answer(status, R"({"__type":")" + type + R"(","error":")" + code +
                            R"(","message":"refused by the test"})");
}

struct Fixture {
  TestHome home;
  std::string path;
  base::MemorySystem& system = home.system();
  explicit Fixture(const std::string& cache_json, const std::string& config = "") {
    home.Write(".aws/config", "[profile dev]\nlogin_session = " + std::string(kSession) +
                                  "\nregion = eu-west-1\n" + config);
    auto found = LoginCachePath(
        kSession, base::FakeEnv({{"HOME", home.path()}, {"USERPROFILE", home.path()}}));
    EXPECT_TRUE(found.ok());
    path = found.value();
    std::string relative = path.substr(home.path().size() + 1);
    if (!cache_json.empty()) home.Write(relative, cache_json);
  }
};

std::string readFile(const Fixture& f) { return f.system.files[f.path]; }

TEST(LoginCredentials, FreshKeysAreUsedWithoutARequest) {
  TestHttpServer signin(Scripted({Answer(200, kRefreshed)}));
  Fixture f(cacheJson(TestNow() + std::chrono::minutes(6)));
  auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
  auto credentials = LoginCredentials(test.context, "dev", kSession);
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_EQ(credentials.value().access_key_id, "ASIAOLD");
  EXPECT_EQ(credentials.value().secret_access_key, "OLD_SECRET");
  EXPECT_EQ(credentials.value().session_token, "OLD_SESSION");
  EXPECT_EQ(credentials.value().account_id, "012345678901");
  EXPECT_EQ(credentials.value().expiration, TestNow() + std::chrono::minutes(6));
  EXPECT_EQ(signin.requests().size(), 0u);
}

TEST(LoginCredentials, ExpiringKeysAreRenewedAndWrittenBack) {
  for (auto expires : {TestNow() + std::chrono::minutes(5), TestNow() - std::chrono::hours(1)}) {
    TestHttpServer signin(Scripted({Answer(200, kRefreshed)}));
    Fixture f(cacheJson(expires));
    auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
    auto credentials = LoginCredentials(test.context, "dev", kSession);
    ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
    EXPECT_EQ(credentials.value().access_key_id, "ASIANEW");
    EXPECT_EQ(credentials.value().secret_access_key, "NEW_SECRET");
    EXPECT_EQ(credentials.value().session_token, "NEW_SESSION");
    EXPECT_EQ(credentials.value().account_id, "012345678901");
    EXPECT_EQ(credentials.value().expiration, TestNow() + std::chrono::seconds(900));

    std::vector<ServedRequest> requests = signin.requests();
    ASSERT_EQ(requests.size(), 1u);
    const ServedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/token");
    EXPECT_EQ(*FindHeader(request.headers, "content-type"), "application/json");
    EXPECT_EQ(FindHeader(request.headers, "authorization"), nullptr);
    const std::string* proof = FindHeader(request.headers, "dpop");
    ASSERT_NE(proof, nullptr);
    EXPECT_EQ(std::count(proof->begin(), proof->end(), '.'), 2);
    EXPECT_EQ(request.body, R"({"clientId":"arn:aws:signin:::devtools/same-device",)"
                            R"("grantType":"refresh_token","refreshToken":"OLD_REFRESH"})");

    auto stored = ParseLoginToken(readFile(f), f.path);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(stored.value().credentials.access_key_id, "ASIANEW");
    EXPECT_EQ(stored.value().refresh_token, "NEW_REFRESH");
    EXPECT_EQ(stored.value().credentials.expiration, TestNow() + std::chrono::seconds(900));
    EXPECT_NE(readFile(f).find(R"("idToken":"id.token.jwt")"), std::string::npos);
    EXPECT_NE(readFile(f).find(R"("signInRegion":"eu-west-1")"), std::string::npos);
    // Renewed under the session's lock, which is given back.
    EXPECT_EQ(f.system.replaced, std::vector<std::string>{f.path});
    EXPECT_EQ(f.system.lock_waits, std::vector<std::chrono::milliseconds>{kLoginLockWait});
    EXPECT_TRUE(f.system.held_locks.empty());
  }
}

// Sign-In has spent the old refresh token once it answers, so renewed keys that cannot be
// written back still carry the run, with a notice that names the file and the reason.
TEST(LoginCredentials, RenewedKeysThatCannotBeSavedServeThisRun) {
  TestHttpServer signin(Scripted({Answer(200, kRefreshed)}));
  Fixture f(cacheJson(TestNow()));
  f.system.refused_writes[f.path] = "Is a directory";
  auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
  ::testing::internal::CaptureStderr();
  auto credentials = LoginCredentials(test.context, "dev", kSession);
  std::string notice = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_EQ(credentials.value().access_key_id, "ASIANEW");
  EXPECT_EQ(signin.requests().size(), 1u);
  EXPECT_NE(notice.find("profile \"dev\": the renewed login session cannot be saved (cannot "
                        "replace " +
                        f.path + ": Is a directory); its keys serve this run only\n"),
            std::string::npos)
      << notice;
  for (const char* secret : {"SECRET", "SESSION", "REFRESH", "PRIVATE"}) {
    EXPECT_EQ(notice.find(secret), std::string::npos) << notice;
  }
}

// Another run may renew the keys while this one waits for the session's lock.
TEST(LoginCredentials, KeysRenewedMeanwhileAreNotRenewedAgain) {
  TestHttpServer signin(Scripted({Answer(200, kRefreshed)}));
  Fixture f(cacheJson(TestNow() + std::chrono::minutes(1)));
  std::vector<std::string> locked;
  f.system.on_lock = [&](const std::string& lock) {
    locked.push_back(lock);
    f.system.files[f.path] = cacheJson(TestNow() + std::chrono::hours(1), "ASIAOTHERPROCESS");
  };
  auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
  auto credentials = LoginCredentials(test.context, "dev", kSession);
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_EQ(credentials.value().access_key_id, "ASIAOTHERPROCESS");
  EXPECT_EQ(locked, std::vector<std::string>{f.path + ".lock"});
  EXPECT_TRUE(f.system.held_locks.empty());
  EXPECT_TRUE(f.system.replaced.empty());
  EXPECT_EQ(signin.requests().size(), 0u);
}

// A lock that another run keeps beyond the wait is not waited for longer: the run renews the
// keys itself and says so. When Sign-In then refuses the refresh token because the other run
// spent it, the keys that run wrote serve.
TEST(LoginCredentials, LockNotHadInTime) {
  for (bool other_renews : {false, true}) {
    Fixture f(cacheJson(TestNow()));
    f.system.held_locks.insert(f.path + ".lock");
    TestHttpServer signin([&](const ServedRequest&) {
      if (!other_renews) return Answer(200, kRefreshed);
      f.system.files[f.path] = cacheJson(TestNow() + std::chrono::hours(1), "ASIAOTHERPROCESS");
      return signInError(400, "AccessDeniedException", "TOKEN_EXPIRED");
    });
    auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
    ::testing::internal::CaptureStderr();
    auto credentials = LoginCredentials(test.context, "dev", kSession);
    std::string notice = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
    EXPECT_EQ(credentials.value().access_key_id, other_renews ? "ASIAOTHERPROCESS" : "ASIANEW");
    EXPECT_EQ(signin.requests().size(), 1u);
    EXPECT_NE(notice.find("profile \"dev\": the login session is renewed without its lock "
                          "(another process holds the lock on " +
                          f.path + ".lock)\n"),
              std::string::npos)
        << notice;
    EXPECT_EQ(f.system.replaced.size(), other_renews ? 0u : 1u);
  }
}

// Sign-In may answer the run that holds the lock only after this run stopped waiting for it:
// this run renews without the lock, is refused (the other run spent the refresh token), and
// waits for the lock again before reading the file, so that it finds the keys that run wrote.
// Only when none come does it send the operator to sign in.
TEST(LoginCredentials, RefusedWithoutTheLockWaitsForTheRunHoldingIt) {
  for (bool other_writes : {true, false}) {
    Fixture f(cacheJson(TestNow()));
    const std::string lock = f.path + ".lock";
    f.system.held_locks.insert(lock);
    f.system.on_lock = [&](const std::string&) {
      if (f.system.lock_waits.size() < 2) return;  // the other run is still at Sign-In
      if (other_writes) {
        f.system.files[f.path] = cacheJson(TestNow() + std::chrono::hours(1), "ASIAOTHERPROCESS");
      }
      f.system.held_locks.erase(lock);
    };
    TestHttpServer signin(Scripted({signInError(400, "AccessDeniedException", "TOKEN_EXPIRED")}));
    auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
    ::testing::internal::CaptureStderr();
    auto credentials = LoginCredentials(test.context, "dev", kSession);
    ::testing::internal::GetCapturedStderr();
    if (other_writes) {
      ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
      EXPECT_EQ(credentials.value().access_key_id, "ASIAOTHERPROCESS");
    } else {
      ASSERT_FALSE(credentials.ok());
      EXPECT_TRUE(credentials.error().Text().starts_with(
          "LoginSessionError: profile \"dev\": Your session has expired."))
          << credentials.error().Text();
    }
    EXPECT_EQ(signin.requests().size(), 1u);
    EXPECT_EQ(f.system.lock_waits,
              (std::vector<std::chrono::milliseconds>{kLoginLockWait, kLoginRenewalWait}));
    EXPECT_TRUE(f.system.held_locks.empty());
    EXPECT_TRUE(f.system.replaced.empty());
  }
}

TEST(LoginCredentials, EachProofIsFresh) {
  TestHttpServer signin(
      Scripted({Answer(500, R"({"__type":"InternalServerException"})"), Answer(200, kRefreshed)}));
  Fixture f(cacheJson(TestNow()));
  auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
  auto credentials = LoginCredentials(test.context, "dev", kSession);
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  std::vector<ServedRequest> requests = signin.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(*FindHeader(requests[0].headers, "dpop"), *FindHeader(requests[1].headers, "dpop"));
}

// The proof's jti: a version 4 UUID of the RFC 4122 variant, a new one each time.
TEST(LoginCredentials, ProofIdsAreRandomUuids) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto id = RandomUuid();
    ASSERT_TRUE(id.ok()) << id.error().Text();
    EXPECT_TRUE(std::regex_match(id.value(), uuid)) << id.value();
    seen.insert(id.value());
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(LoginCredentials, RefusalsAndBrokenFiles) {
  const std::string rerun = "; run \"aws login --profile dev\" to sign in again";
  struct Case {
    std::string name;
    std::string cache;  // "" for none
    CannedAnswer answer;
    std::string want;  // the start of the error's text
  } cases[] = {
      {"expired session", cacheJson(TestNow()),
       signInError(401, "AccessDeniedException", "TOKEN_EXPIRED"),
       "LoginSessionError: profile \"dev\": Your session has expired. Please reauthenticate using "
       "'aws login'.\ncaused by: TOKEN_EXPIRED: refused by the test\n\tstatus code: 401"},
      {"password changed", cacheJson(TestNow()),
       signInError(403, "AccessDeniedException", "USER_CREDENTIALS_CHANGED"),
       "LoginSessionError: profile \"dev\": Unable to refresh login credentials because of a "
       "change in your password. Please reauthenticate with your new password using 'aws "
       "login'.\ncaused by: USER_CREDENTIALS_CHANGED"},
      {"no permission", cacheJson(TestNow()),
       signInError(403, "AccessDeniedException", "INSUFFICIENT_PERMISSIONS"),
       "LoginSessionError: profile \"dev\": Unable to create or refresh login credentials due to "
       "insufficient permissions. You may be missing permission for the "
       "'signin:CreateOAuth2Token' action.\ncaused by: INSUFFICIENT_PERMISSIONS"},
      {"bad request", cacheJson(TestNow()),
       signInError(400, "ValidationException", "INVALID_REQUEST"),
       "LoginSessionError: profile \"dev\": An unspecified error happened when resolving AWS "
       "credentials or refreshing a login session profile.\ncaused by: INVALID_REQUEST"},
      {"answer without keys", cacheJson(TestNow()), Answer(200, R"({"expiresIn":900})"),
       "LoginSessionError: profile \"dev\": An unspecified error happened when resolving AWS "
       "credentials or refreshing a login session profile.\ncaused by: SerializationError: the "
       "CreateOAuth2Token answer lacks"},
      {"no file", "", Answer(200, kRefreshed),
       "LoginSessionError: profile \"dev\": the login cache file {path} does not exist" + rerun},
      {"not JSON", "{", Answer(200, kRefreshed),
       "LoginSessionError: profile \"dev\": the login cache file {path} is not a JSON object"},
      {"incomplete", R"({"accessToken":{},"clientId":"c"})", Answer(200, kRefreshed),
       "LoginSessionError: profile \"dev\": the login cache file {path} lacks or has malformed "
       "accessToken.accessKeyId, accessToken.secretAccessKey, accessToken.sessionToken, "
       "accessToken.accountId, accessToken.expiresAt, refreshToken, dpopKey" +
           rerun},
  };
  for (const Case& c : cases) {
    TestHttpServer signin(Scripted({c.answer}));
    Fixture f(c.cache);
    auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
    auto credentials = LoginCredentials(test.context, "dev", kSession);
    ASSERT_FALSE(credentials.ok()) << c.name;
    std::string text = credentials.error().Text();
    std::string want = base::ReplaceAll(c.want, "{path}", f.path);
    EXPECT_EQ(text.substr(0, want.size()), want) << c.name;
    for (const char* secret : {"OLD_SECRET", "OLD_SESSION", "OLD_REFRESH", "NEW_", "PRIVATE"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(readFile(f), c.cache) << c.name;  // a failed refresh leaves the file alone
  }
}

// A file that another program holds without sharing it (Windows; the platform has already
// waited a while) is not the session's fault: the error names the file and the cause, and
// does not send the operator to sign in again.
TEST(LoginCredentials, CacheFileInUseIsNotASignInMatter) {
  TestHttpServer signin(Scripted({Answer(200, kRefreshed)}));
  Fixture f(cacheJson(TestNow()));
  f.system.in_use.insert(f.path);
  auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
  auto credentials = LoginCredentials(test.context, "dev", kSession);
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().Text(),
            "LoginSessionError: profile \"dev\": the login cache file " + f.path +
                " is in use by another program; try again once it has closed the file");
  EXPECT_EQ(signin.requests().size(), 0u);
}

// The error code of a refusal is the service's own text: it reaches the terminal escaped.
TEST(LoginCredentials, RefusalCodeIsEscaped) {
  TestHttpServer signin(Scripted({signInError(
      400, "ValidationException",
      "INVALID_REQUEST\\u001b]0;pwned\\u0007\\t\\r\\n2026/01/01 00:00:00 forged\\u009b")}));
  Fixture f(cacheJson(TestNow()));
  auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
  auto credentials = LoginCredentials(test.context, "dev", kSession);
  ASSERT_FALSE(credentials.ok());
  std::string text = credentials.error().Text();
  EXPECT_NE(text.find("caused by: INVALID_REQUEST\\x1b]0;pwned\\a\\t\\r\\n2026/01/01 00:00:00 "
                      "forged\\u009b: refused by the test"),
            std::string::npos)
      << text;
}

// A lifetime beyond what sign-in keys can have is cut to a day, in the keys and in the cache,
// and never wraps the clock round into the past.
TEST(LoginCredentials, OverlongLifetimeIsCutToADay) {
  for (const char* expires_in : {"86401", "10000000000", "1000000000000", "9223372036854775807"}) {
    std::string answer = kRefreshed;
    answer.replace(answer.find("900"), 3, expires_in);
    TestHttpServer signin(Scripted({Answer(200, answer)}));
    Fixture f(cacheJson(TestNow()));
    auto test = MakeTestContext(f.home, {.env = {{"AWS_ENDPOINT_URL_SIGNIN", signin.url()}}});
    auto credentials = LoginCredentials(test.context, "dev", kSession);
    ASSERT_TRUE(credentials.ok()) << expires_in << ": " << credentials.error().Text();
    EXPECT_EQ(credentials.value().expiration, TestNow() + std::chrono::hours(24)) << expires_in;
    auto stored = ParseLoginToken(readFile(f), f.path);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(stored.value().credentials.expiration, TestNow() + std::chrono::hours(24))
        << expires_in;
  }
}

TEST(SignIn, EndpointFollowsTheRegionAndSettings) {
  struct Case {
    std::string env_region;
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {"us-east-1", {}, "https://us-east-1.signin.aws.amazon.com/"},
      {"cn-north-1", {}, "https://cn-north-1.signin.amazonaws.cn/"},
      {"us-gov-west-1", {}, "https://us-gov-west-1.signin.amazonaws-us-gov.com/"},
      {"us-east-1",
       {{"AWS_USE_FIPS_ENDPOINT", "true"}},
       "https://signin-fips.us-east-1.amazonaws.com/"},
      {"us-east-1", {{"AWS_USE_DUALSTACK_ENDPOINT", "true"}}, "https://signin.us-east-1.api.aws/"},
      {"us-east-1",
       {{"AWS_ENDPOINT_URL_SIGNIN", "http://127.0.0.1:9/base"}},
       "http://127.0.0.1:9/base/"},
      {"us-east-1", {{"AWS_ENDPOINT_URL", "http://127.0.0.1:8"}}, "http://127.0.0.1:8/"},
      {"", {}, "MissingRegion: no region is set"},
      {"eu-west-1.evil", {}, "InvalidRegion: \"eu-west-1.evil\" is not a valid region name"},
  };
  for (const Case& c : cases) {
    TestHome home;
    home.Write(".aws/config", "[services local]\nsignin =\n  endpoint_url = http://svc:7\n");
    auto test = MakeTestContext(home, {.env = c.env});
    auto url = SignInUrl(test.context, c.env_region);
    std::string got = url.ok() ? url.value() : url.error().Text();
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.env_region;
  }
  TestHome home;
  home.Write(".aws/config",
             "[default]\nservices = local\n[services local]\nsignin =\n"
             "  endpoint_url = http://svc:7\n");
  auto test = MakeTestContext(home, {});
  auto url = SignInUrl(test.context, "us-east-1");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url.value(), "http://svc:7/");
}

}  // namespace
}  // namespace quillet::aws
