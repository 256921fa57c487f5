/*
 * Runs `ProfileCredentials` from config text to signed STS request, against a test home, a fake
 * system and a local HTTP server that plays STS. `stsAnswer` derives a role's credentials from its
 * ARN, and kKnown holds the matching secrets, so that a request signed with the previous step's
 * keys can be verified. The table test covers the outcomes of whole plans with their requests and
 * prompts; the other two look closer at the form fields sent to STS and at the account ID of the
 * result.
 */
#include "aws/credentials/profile_credentials.h"

#include <gtest/gtest.h>

#include "aws/testing/test_provider_context.h"
#include "base/ascii.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::MakeTestContext;
using testing::ParseForm;
using testing::ServedRequest;
using testing::StsCredentialsXml;
using testing::StsErrorXml;
using testing::TestHome;
using testing::TestHttpServer;
using testing::TestNow;

// The source profile "base" is defined in the credentials file alone, so the role profiles also
// depend on both files being merged. "admin" goes through "ops" to "base", which makes two roles
// in a row, and loop_a and loop_b name each other. There must be no [default] section: the
// "default" case expects to find none.
const char kConfig[] = R"([profile static]
aws_access_key_id = AKIDSTATIC
aws_secret_access_key = static/secret
[profile ops]
role_arn = arn:aws:iam::111111111111:role/ops
source_profile = base
external_id = ext-1
mfa_serial = arn:aws:iam::111111111111:mfa/me
duration_seconds = 1800
[profile admin]
role_arn = arn:aws:iam::222222222222:role/admin
source_profile = ops
role_session_name = admin-session
[profile denied]
role_arn = arn:aws:iam::222222222222:role/denied
source_profile = base
[profile loop_a]
role_arn = arn:aws:iam::333333333333:role/a
source_profile = loop_b
[profile loop_b]
role_arn = arn:aws:iam::333333333333:role/b
source_profile = loop_a
[profile from_env]
role_arn = arn:aws:iam::333333333333:role/env
credential_source = Environment
[profile from_container]
role_arn = arn:aws:iam::333333333333:role/container
credential_source = EcsContainer
[profile web]
role_arn = arn:aws:iam::444444444444:role/web
web_identity_token_file = ~/jwt
[profile empty]
region = eu-west-1
)";

// A credential_process helper that the home's system answers with `json` on its output.
std::string printing(const TestHome& home, const std::string& json) {
  // The number of commands registered so far makes the name unique: each call adds one, so the
  // next gets a higher number. This holds in whatever order `processProfiles` evaluates its
  // operands.
  std::string command = "helper-" + std::to_string(home.system().commands.size());
  home.system().commands[command].out = json;
  return command;
}

// A helper that fails with a word on its standard error.
std::string failing(const TestHome& home) {
  // The status and the text both reappear in the error that the failing_process case expects.
  base::ProcessOutcome& outcome = home.system().commands["failing-helper"];
  outcome.code = 3;
  outcome.err = "helper says: not logged in\n";
  return "failing-helper";
}

// The profiles whose credentials come from a process.
std::string processProfiles(const TestHome& home) {
  // The two expiry times have to lie on either side of the test clock: 2030 ahead of it, so
  // "process" succeeds, and 2023-11-14T22:00:00Z behind it, so "expired_process" is refused.
  return "[profile process]\ncredential_process = " +
         printing(home,
                  R"({"Version":1,"AccessKeyId":"AKIDPROCESS","SecretAccessKey":"process/secret",)"
                  R"("SessionToken":"ptoken","Expiration":"2030-01-01T00:00:00Z"})") +
         "\n[profile failing_process]\ncredential_process = " + failing(home) +
         "\n[profile expired_process]\ncredential_process = " +
         printing(home,
                  R"({"Version":1,"AccessKeyId":"AKIDOLD","SecretAccessKey":"process/secret",)"
                  R"("Expiration":"2023-11-14T22:00:00Z"})") +
         "\n";
}

const char kCredentialsFile[] = R"([base]
aws_access_key_id = AKIDBASE
aws_secret_access_key = base/secret
)";

// What each key ID signs with, to check every AssumeRole's signature.
const std::map<std::string, Credentials> kKnown = {
    {"AKIDBASE", {.access_key_id = "AKIDBASE", .secret_access_key = "base/secret"}},
    {"AKIDENV", {.access_key_id = "AKIDENV", .secret_access_key = "env/secret"}},
    {"ASIAOPS",
     {.access_key_id = "ASIAOPS", .secret_access_key = "ops/secret", .session_token = "ops-token"}},
};

// STS as AWS answers it: each role ARN gets its own credentials; "denied" is refused.
CannedAnswer stsAnswer(const ServedRequest& request) {
  auto form = ParseForm(request.body);
  std::string action = form["Action"];
  // Takes what follows the last '/': "arn:aws:iam::111111111111:role/ops" gives "ops", which is
  // answered with key ID ASIAOPS, secret "ops/secret" and token "ops-token", as kKnown lists them.
  // Without a '/', npos + 1 wraps to 0 and the whole text is kept.
  std::string role = form["RoleArn"].substr(form["RoleArn"].rfind('/') + 1);
  if (role == "denied") {
    return Answer(403, StsErrorXml("AccessDenied", "not authorized to perform: sts:AssumeRole"));
  }
  // The token file is written with a trailing newline and this comparison has none, so the "web"
  // case succeeds only if the newline is dropped before sending.
  if (action == "AssumeRoleWithWebIdentity" && form["WebIdentityToken"] != "web-identity-jwt") {
    return Answer(400, StsErrorXml("InvalidIdentityToken", "bad token"));
  }
  return Answer(200, StsCredentialsXml(action, "ASIA" + base::AsciiUpper(role), role + "/secret",
                                       role + "-token"));
}

TEST(ProfileCredentials, PlansAreCarriedOut) {
  // A profile may appear several times with different surroundings. "ops" runs with a typed code,
  // with no terminal (`typed` empty) and with an empty answer (`typed` holding ""). "from_env"
  // runs with good keys, with a line break inside the key ID, and with no keys. Where `calls` is
  // left empty, the case also demands that no request reached STS, so the bad key ID must be
  // refused before anything is signed with it.
  struct Case {
    std::string profile;
    std::string want;                  // the access key ID, or a part of the error's text
    std::vector<std::string> calls{};  // "role by key ID" for each STS request
    std::vector<std::string> typed{};
    std::map<std::string, std::string> env{};
    bool write_web_token = true;
  } cases[] = {
      {"static", "AKIDSTATIC"},
      {"ops", "ASIAOPS", {"ops by AKIDBASE"}, {"123456"}},
      {"admin", "ASIAADMIN", {"ops by AKIDBASE", "admin by ASIAOPS"}, {"123456"}},
      {"ops",
       "AssumeRoleError: profile \"ops\": cannot ask for the MFA code of "
       "arn:aws:iam::111111111111:mfa/me: no terminal to ask on (test)"},
      {"ops", "AssumeRoleError: profile \"ops\": no MFA code was typed", {}, {""}},
      {"denied",
       "AssumeRoleError: profile \"denied\": cannot assume role "
       "arn:aws:iam::222222222222:role/denied\ncaused by: AccessDenied: not authorized to "
       "perform: sts:AssumeRole\n\tstatus code: 403, request id: req-err",
       {"denied by AKIDBASE"}},
      {"from_env",
       "ASIAENV",
       {"env by AKIDENV"},
       {},
       {{"AWS_ACCESS_KEY_ID", "AKIDENV"}, {"AWS_SECRET_ACCESS_KEY", "env/secret"}}},
      {"from_env",
       "InvalidCredentials: the access key ID from profile \"from_env\" holds a control "
       "character",
       {},
       {},
       {{"AWS_ACCESS_KEY_ID", "AKIDENV\r\nX-Forged: 1"}, {"AWS_SECRET_ACCESS_KEY", "env/secret"}}},
      {"from_env",
       "CredentialSourceError: profile \"from_env\": credential_source Environment: "
       "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set"},
      {"from_container",
       "CredentialSourceError: profile \"from_container\": credential_source EcsContainer: "
       "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and AWS_CONTAINER_CREDENTIALS_FULL_URI are not set"},
      {"web", "ASIAWEB", {"web unsigned"}},
      {"web", "WebIdentityError: cannot read the web identity token file", {}, {}, {}, false},
      {"process", "AKIDPROCESS"},
      {"failing_process",
       "CredentialProcessError: profile \"failing_process\": credential_process exited with "
       "status 3; its standard error: helper says: not logged in"},
      {"expired_process",
       "CredentialProcessError: profile \"expired_process\": credential_process gave "
       "credentials that expired at 2023-11-14T22:00:00Z"},
      {"loop_a", "ConfigurationError: source_profile chain loops: loop_a -> loop_b -> loop_a"},
      {"empty", "it names no credentials"},
      {"default", "it is in neither "},
  };
  // Server and home are made anew for each case, so recorded requests, prompts and files of one
  // case cannot show up in the next.
  for (const Case& c : cases) {
    TestHttpServer sts(stsAnswer);
    TestHome home;
    // `processProfiles` also registers the helpers' output on the home's system, so it has to run
    // before the credentials are asked for.
    home.Write(".aws/config", kConfig + processProfiles(home));
    home.Write(".aws/credentials", kCredentialsFile);
    if (c.write_web_token) home.Write("jwt", "web-identity-jwt\n");
    std::map<std::string, std::string> env = c.env;
    // "default" is selected by naming no profile: a variable naming it would need it to exist.
    if (c.profile != "default") env["AWS_PROFILE"] = c.profile;
    // Sends the STS requests to the local server, whose URL is also what the signature check below
    // uses as the endpoint.
    env["AWS_ENDPOINT_URL_STS"] = sts.url();
    auto test = MakeTestContext(home, {.env = env, .typed = c.typed});
    auto credentials = ProfileCredentials(test.context);
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_NE(got.find(c.want), std::string::npos) << c.profile << ": " << got;
    // An error text must not quote a secret, a session token or the web identity token. On success
    // `got` is just the key ID and there is nothing to search, so both sides are npos.
    for (const char* secret : {"/secret", "-token", "web-identity-jwt"}) {
      EXPECT_EQ(credentials.ok() ? std::string::npos : got.find(secret), std::string::npos)
          << c.profile << ": " << got;
    }
    std::vector<std::string> calls;
    for (const ServedRequest& request : sts.requests()) {
      std::string role = ParseForm(request.body)["RoleArn"];
      role = role.substr(role.rfind('/') + 1);
      // Empty for a request without a signature, as for AssumeRoleWithWebIdentity, which the token
      // authorizes. Such a call is listed as "web unsigned" and skips the signature check.
      std::string key = testing::SigningKeyId(request);
      calls.push_back(role + (key.empty() ? " unsigned" : " by " + key));
      if (key.empty()) continue;
      // Has to be an ASSERT, since at() below throws for an unknown key. A new profile whose keys
      // sign a request needs its entry in kKnown.
      ASSERT_EQ(kKnown.count(key), 1u) << key;
      EXPECT_EQ(testing::CheckSignature(request, sts.url(), kKnown.at(key), "us-east-1", "sts",
                                        TestNow()),
                "")
          << c.profile;
    }
    // Order counts: for "admin" the request for ops must come first, as its answer holds the keys
    // for the second.
    EXPECT_EQ(calls, c.calls) << c.profile << ": " << got;
    // Exactly one prompt is expected, for "admin" too: of its two roles, ops alone sets
    // mfa_serial.
    if (!c.typed.empty() && !c.typed[0].empty()) {
      EXPECT_EQ(test.system->prompts,
                std::vector<std::string>{"Enter MFA code for arn:aws:iam::111111111111:mfa/me: "});
    }
  }
}

// Uses the two-role chain to show that a role's settings go into its own request and do not spill
// into the next one.
TEST(ProfileCredentials, RoleSettingsReachSts) {
  TestHttpServer sts(stsAnswer);
  TestHome home;
  home.Write(".aws/config", kConfig + processProfiles(home));
  home.Write(".aws/credentials", kCredentialsFile);
  auto test =
      MakeTestContext(home, {.env = {{"AWS_PROFILE", "admin"}, {"AWS_ENDPOINT_URL_STS", sts.url()}},
                             .typed = {"987654"}});
  auto credentials = ProfileCredentials(test.context);
  ASSERT_TRUE(credentials.ok()) << credentials.error().Text();
  EXPECT_EQ(credentials.value().session_token, "admin-token");
  auto requests = sts.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Whole maps are compared, so an extra field fails as surely as a missing one. "ops" sets no
  // role_session_name, hence the generated name here.
  EXPECT_EQ(ParseForm(requests[0].body), (std::map<std::string, std::string>{
                                             {"Action", "AssumeRole"},
                                             {"Version", "2011-06-15"},
                                             {"RoleArn", "arn:aws:iam::111111111111:role/ops"},
                                             {"RoleSessionName", "quillet-1700000000"},
                                             {"ExternalId", "ext-1"},
                                             {"DurationSeconds", "1800"},
                                             {"SerialNumber", "arn:aws:iam::111111111111:mfa/me"},
                                             {"TokenCode", "987654"}}));
  // "admin" has no external_id, duration or MFA device, so those fields must be absent although
  // the request before had them.
  EXPECT_EQ(ParseForm(requests[1].body),
            (std::map<std::string, std::string>{{"Action", "AssumeRole"},
                                                {"Version", "2011-06-15"},
                                                {"RoleArn", "arn:aws:iam::222222222222:role/admin"},
                                                {"RoleSessionName", "admin-session"}}));
  // The token from the first answer shows that the second request was made with the temporary
  // credentials of ops, not with the keys of base.
  EXPECT_EQ(*FindHeader(requests[1].headers, "x-amz-security-token"), "ops-token");
}

// Each source's account ID travels with its credentials, for DynamoDB's account endpoints.
TEST(ProfileCredentials, CredentialsCarryTheirAccount) {
  // The same answer serves any request; only the "role" case makes one. Its account, 444444444444,
  // differs from the 111111111111 of the source keys, so an account carried over from the source
  // would be noticed.
  TestHttpServer sts([](const ServedRequest&) {
    return Answer(200,
                  "<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>ASIAROLE"
                  "</AccessKeyId><SecretAccessKey>role/secret</SecretAccessKey><SessionToken>t"
                  "</SessionToken><Expiration>2023-11-14T23:13:20Z</Expiration></Credentials>"
                  "<AssumedRoleUser><Arn>arn:aws:sts::444444444444:assumed-role/r/s</Arn>"
                  "</AssumedRoleUser></AssumeRoleResult></AssumeRoleResponse>");
  });
  TestHome home;
  // Both process profiles set aws_account_id, but only the helper of process_own prints an
  // AccountId. That one must give 222222222222 in place of the profile's 999999999999, while
  // process_profile falls back to its 333333333333.
  home.Write(".aws/config",
             "[profile keys]\naws_access_key_id = AKID\naws_secret_access_key = s\n"
             "aws_account_id = 111111111111\n"
             "[profile process_own]\naws_account_id = 999999999999\ncredential_process = " +
                 printing(home, R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"s",)"
                                R"("AccountId":"222222222222"})") +
                 "\n[profile process_profile]\naws_account_id = 333333333333\n"
                 "credential_process = " +
                 printing(home, R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"s"})") +
                 "\n[profile role]\nrole_arn = arn:aws:iam::444444444444:role/r\n"
                 "source_profile = keys\n");
  struct Case {
    std::string profile;
    std::string account;
  } cases[] = {
      {"keys", "111111111111"},
      {"process_own", "222222222222"},
      {"process_profile", "333333333333"},
      {"role", "444444444444"},
  };
  // One home serves all cases, as they differ only in the profile that AWS_PROFILE selects.
  for (const Case& c : cases) {
    auto test = MakeTestContext(
        home, {.env = {{"AWS_PROFILE", c.profile}, {"AWS_ENDPOINT_URL_STS", sts.url()}}});
    auto credentials = ProfileCredentials(test.context);
    ASSERT_TRUE(credentials.ok()) << c.profile << ": " << credentials.error().Text();
    EXPECT_EQ(credentials.value().account_id, c.account) << c.profile;
  }
}

}  // namespace
}  // namespace quillet::aws
