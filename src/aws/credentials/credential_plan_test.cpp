#include "aws/credentials/credential_plan.h"

#include <gtest/gtest.h>

#include "aws/testing/test_fakes.h"
#include "base/testing/fake_env.h"
#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

using Kind = CredentialStep::Kind;

const char kConfig[] = R"([profile base]
aws_access_key_id = AKIDBASE
aws_secret_access_key = SECRET_BASE
[profile a]
role_arn = arn:aws:iam::111111111111:role/a
source_profile = base
external_id = ext-1
role_session_name = session-a
duration_seconds = 1800
mfa_serial = arn:aws:iam::111111111111:mfa/me
[profile b]
role_arn = arn:aws:iam::222222222222:role/b
source_profile = a
[profile self]
role_arn = arn:aws:iam::333333333333:role/self
source_profile = self
aws_access_key_id = AKIDSELF
aws_secret_access_key = SECRET_SELF
[profile self_without_keys]
role_arn = arn:aws:iam::333333333333:role/self
source_profile = self_without_keys
[profile loop1]
role_arn = arn:aws:iam::444444444444:role/1
source_profile = loop2
[profile loop2]
role_arn = arn:aws:iam::444444444444:role/2
source_profile = loop3
[profile loop3]
role_arn = arn:aws:iam::444444444444:role/3
source_profile = loop1
[profile env]
role_arn = arn:aws:iam::555555555555:role/env
credential_source = Environment
[profile imds]
role_arn = arn:aws:iam::555555555555:role/imds
credential_source = Ec2InstanceMetadata
[profile ecs]
role_arn = arn:aws:iam::555555555555:role/ecs
credential_source = EcsContainer
[profile chain_to_env]
role_arn = arn:aws:iam::555555555555:role/next
source_profile = env
[profile laptop]
role_arn = arn:aws:iam::555555555555:role/x
credential_source = Laptop
[profile both_sources]
role_arn = arn:aws:iam::555555555555:role/x
source_profile = base
credential_source = Environment
[profile web]
role_arn = arn:aws:iam::666666666666:role/web
web_identity_token_file = /var/run/token
role_session_name = web-session
[profile lonely_role]
role_arn = arn:aws:iam::666666666666:role/lonely
[profile role_over_keys]
role_arn = arn:aws:iam::666666666666:role/r
source_profile = base
aws_access_key_id = AKIDIGNORED
aws_secret_access_key = SECRET_IGNORED
[profile bad_duration]
role_arn = arn:aws:iam::666666666666:role/r
source_profile = base
duration_seconds = an hour
[profile sso_new]
sso_session = corp
sso_account_id = 777777777777
sso_role_name = Admin
region = us-east-1
[profile sso_new_repeating]
sso_session = corp
sso_start_url = https://corp.awsapps.com/start
sso_account_id = 777777777777
sso_role_name = Admin
[profile sso_legacy]
sso_start_url = https://legacy.awsapps.com/start
sso_region = us-east-2
sso_account_id = 888888888888
sso_role_name = ReadOnly
[profile sso_no_section]
sso_session = nowhere
sso_account_id = 777777777777
sso_role_name = Admin
[profile sso_mismatch]
sso_session = corp
sso_region = us-west-2
sso_account_id = 777777777777
sso_role_name = Admin
[profile sso_incomplete]
sso_start_url = https://legacy.awsapps.com/start
[profile sso_over_keys]
sso_session = corp
sso_account_id = 777777777777
sso_role_name = Admin
aws_access_key_id = AKIDIGNORED
aws_secret_access_key = SECRET_IGNORED
[sso-session corp]
sso_start_url = https://corp.awsapps.com/start
sso_region = eu-west-1
sso_registration_scopes = sso:account:access
[profile process]
credential_process = /opt/bin/creds --user me
[profile process_over_config_keys]
aws_access_key_id = AKIDKEYS
aws_secret_access_key = SECRET_KEYS
credential_process = /opt/bin/creds
[profile stored_keys_over_process]
credential_process = /opt/bin/creds
[profile half_keys]
aws_access_key_id = AKIDHALF
[profile half_secret]
aws_secret_access_key = SECRET_HALF
[profile no_credentials]
region = eu-west-1
[profile from_empty]
role_arn = arn:aws:iam::999999999999:role/r
source_profile = no_credentials
[profile from_ghost]
role_arn = arn:aws:iam::999999999999:role/r
source_profile = ghost
[profile from_credentials_file]
role_arn = arn:aws:iam::999999999999:role/r
source_profile = stored
[profile from_missing_default]
role_arn = arn:aws:iam::999999999999:role/r
source_profile = default
[profile login]
login_session = arn:aws:iam::0123456789012:user/Admin
region = eu-west-1
[profile login_over_process]
login_session = arn:aws:iam::0123456789012:user/Admin
credential_process = /opt/bin/creds
[profile login_over_config_keys]
login_session = arn:aws:iam::0123456789012:user/Admin
aws_access_key_id = AKIDKEYS
aws_secret_access_key = SECRET_KEYS
[profile stored_keys_over_login]
login_session = arn:aws:iam::0123456789012:user/Admin
[profile sso_over_login]
sso_session = corp
sso_account_id = 777777777777
sso_role_name = Admin
login_session = arn:aws:iam::0123456789012:user/Admin
[profile role_from_login]
role_arn = arn:aws:iam::999999999999:role/r
source_profile = login
[profile role_over_login]
role_arn = arn:aws:iam::999999999999:role/r
source_profile = base
login_session = arn:aws:iam::0123456789012:user/Admin
[profile keys_with_account]
aws_access_key_id = AKIDACCOUNT
aws_secret_access_key = SECRET_ACCOUNT
aws_account_id = 123456789012
)";

const char kCredentials[] = R"([stored_keys_over_process]
aws_access_key_id = AKIDSTOREDKEYS
aws_secret_access_key = SECRET_STOREDKEYS
[stored]
aws_access_key_id = AKIDSTORED
aws_secret_access_key = SECRET_STORED
aws_session_token = TOKEN_STORED
[base]
aws_session_token = TOKEN_BASE
[stored_keys_over_login]
aws_access_key_id = AKIDSTOREDKEYS
aws_secret_access_key = SECRET_STOREDKEYS
[older_token_name]
aws_access_key_id = AKIDOLD
aws_secret_access_key = SECRET_OLD
aws_security_token = TOKEN_OLD
[both_token_names]
aws_access_key_id = AKIDBOTH
aws_secret_access_key = SECRET_BOTH
aws_security_token = TOKEN_OLD
aws_session_token = TOKEN_NEW
)";

SharedConfig fixture() {
  base::MemorySystem system;
  system.env = {{"HOME", "/h"}, {"USERPROFILE", "/h"}};
  system.files = {{testing::HomePath("/h", ".aws/config"), kConfig},
                  {testing::HomePath("/h", ".aws/credentials"), kCredentials}};
  auto files = LoadSharedConfig(system);
  EXPECT_TRUE(files.ok()) << files.error().message;
  return files.value();
}

std::string kindName(Kind kind) {
  switch (kind) {
    case Kind::kStaticKeys:
      return "keys";
    case Kind::kEnvironment:
      return "environment";
    case Kind::kEc2InstanceMetadata:
      return "imds";
    case Kind::kEcsContainer:
      return "ecs";
    case Kind::kWebIdentity:
      return "web-identity";
    case Kind::kSso:
      return "sso";
    case Kind::kLogin:
      return "login";
    case Kind::kProcess:
      return "process";
    case Kind::kAssumeRole:
      return "assume-role";
  }
  return "?";
}

// "kind@profile" for each step, separated by " > ".
std::string describe(const CredentialPlan& plan) {
  std::string out;
  for (const auto& step : plan.steps) {
    if (!out.empty()) out += " > ";
    out += kindName(step.kind) + "@" + step.profile;
  }
  return out;
}

TEST(PlanProfileCredentials, KindsChainsAndRefusals) {
  struct Case {
    std::string profile;
    std::string want;  // the steps, or the error text
    bool fails = false;
  } cases[] = {
      {"base", "keys@base"},
      {"a", "keys@base > assume-role@a"},
      {"b", "keys@base > assume-role@a > assume-role@b"},
      {"self", "keys@self > assume-role@self"},
      {"env", "environment@env > assume-role@env"},
      {"imds", "imds@imds > assume-role@imds"},
      {"ecs", "ecs@ecs > assume-role@ecs"},
      {"chain_to_env", "environment@env > assume-role@env > assume-role@chain_to_env"},
      {"web", "web-identity@web"},
      {"role_over_keys", "keys@base > assume-role@role_over_keys"},
      {"sso_new", "sso@sso_new"},
      {"sso_new_repeating", "sso@sso_new_repeating"},
      {"sso_legacy", "sso@sso_legacy"},
      {"sso_over_keys", "sso@sso_over_keys"},
      {"process", "process@process"},
      {"process_over_config_keys", "process@process_over_config_keys"},
      {"stored_keys_over_process", "keys@stored_keys_over_process"},
      {"stored", "keys@stored"},
      {"login", "login@login"},
      {"login_over_process", "login@login_over_process"},
      {"login_over_config_keys", "login@login_over_config_keys"},
      {"stored_keys_over_login", "keys@stored_keys_over_login"},
      {"sso_over_login", "sso@sso_over_login"},
      {"role_from_login", "login@login > assume-role@role_from_login"},
      {"role_over_login", "keys@base > assume-role@role_over_login"},
      {"from_credentials_file", "keys@stored > assume-role@from_credentials_file"},
      {"no_credentials", ""},
      {"default", ""},
      {"self_without_keys",
       "profile \"self_without_keys\": it is its own source_profile but has no "
       "aws_access_key_id and aws_secret_access_key",
       true},
      {"loop1", "source_profile chain loops: loop1 -> loop2 -> loop3 -> loop1", true},
      {"loop2", "source_profile chain loops: loop2 -> loop3 -> loop1 -> loop2", true},
      {"laptop",
       "profile \"laptop\": credential_source \"Laptop\" is not Environment, "
       "Ec2InstanceMetadata or EcsContainer",
       true},
      {"both_sources",
       "profile \"both_sources\": source_profile and credential_source exclude each other", true},
      {"lonely_role",
       "profile \"lonely_role\": role_arn needs source_profile, credential_source or "
       "web_identity_token_file",
       true},
      {"bad_duration", "profile \"bad_duration\": duration_seconds must be a positive integer",
       true},
      {"sso_no_section",
       "profile \"sso_no_section\": there is no [sso-session nowhere] section in " +
           testing::HomePath("/h", ".aws/config"),
       true},
      {"sso_mismatch",
       "profile \"sso_mismatch\": sso_region differs from the one in [sso-session corp]", true},
      {"sso_incomplete",
       "profile \"sso_incomplete\": IAM Identity Center settings lack sso_region, "
       "sso_account_id, sso_role_name",
       true},
      {"half_keys", "profile \"half_keys\": aws_access_key_id is set without aws_secret_access_key",
       true},
      {"half_secret",
       "profile \"half_secret\": aws_secret_access_key is set without aws_access_key_id", true},
      {"from_empty",
       "profile \"no_credentials\": it is the source_profile of \"from_empty\" but holds no "
       "credentials",
       true},
      {"from_ghost", "profile \"from_ghost\": its source_profile \"ghost\" does not exist", true},
      {"from_missing_default",
       "profile \"from_missing_default\": its source_profile \"default\" does not exist", true},
      {"ghost",
       "the profile \"ghost\" does not exist in " + testing::HomePath("/h", ".aws/config") +
           " or " + testing::HomePath("/h", ".aws/credentials"),
       true},
  };
  SharedConfig files = fixture();
  for (const auto& c : cases) {
    auto plan = PlanProfileCredentials(files, c.profile);
    if (c.fails) {
      ASSERT_FALSE(plan.ok()) << c.profile << ": " << describe(plan.value());
      EXPECT_EQ(plan.error().message, c.want);
      EXPECT_EQ(plan.error().message.find("SECRET"), std::string::npos);
      EXPECT_EQ(plan.error().message.find("TOKEN"), std::string::npos);
    } else {
      ASSERT_TRUE(plan.ok()) << c.profile << ": " << plan.error().message;
      EXPECT_EQ(describe(plan.value()), c.want) << c.profile;
    }
  }
}

TEST(PlanProfileCredentials, StepsCarryTheirSettings) {
  SharedConfig files = fixture();

  auto a = PlanProfileCredentials(files, "a");
  ASSERT_TRUE(a.ok());
  const CredentialStep& keys = a.value().steps[0];
  EXPECT_EQ(keys.access_key_id, "AKIDBASE");
  EXPECT_EQ(keys.secret_access_key, "SECRET_BASE");
  EXPECT_EQ(keys.session_token, "TOKEN_BASE");  // from the credentials file's [base]
  const RoleToAssume& role = a.value().steps[1].role;
  EXPECT_EQ(role.role_arn, "arn:aws:iam::111111111111:role/a");
  EXPECT_EQ(role.external_id, "ext-1");
  EXPECT_EQ(role.role_session_name, "session-a");
  EXPECT_EQ(role.mfa_serial, "arn:aws:iam::111111111111:mfa/me");
  EXPECT_EQ(role.duration_seconds, 1800);

  auto web = PlanProfileCredentials(files, "web");
  ASSERT_TRUE(web.ok());
  EXPECT_EQ(web.value().steps[0].role.role_arn, "arn:aws:iam::666666666666:role/web");
  EXPECT_EQ(web.value().steps[0].role.role_session_name, "web-session");
  EXPECT_EQ(web.value().steps[0].web_identity_token_file, "/var/run/token");

  auto process = PlanProfileCredentials(files, "process");
  ASSERT_TRUE(process.ok());
  EXPECT_EQ(process.value().steps[0].command, "/opt/bin/creds --user me");

  auto login = PlanProfileCredentials(files, "login");
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login.value().steps[0].login_session, "arn:aws:iam::0123456789012:user/Admin");

  // aws_security_token is the session token's older name; the current name wins.
  for (auto [name, token] :
       {std::pair{"older_token_name", "TOKEN_OLD"}, std::pair{"both_token_names", "TOKEN_NEW"}}) {
    auto plan = PlanProfileCredentials(files, name);
    ASSERT_TRUE(plan.ok()) << name;
    EXPECT_EQ(plan.value().steps[0].session_token, token) << name;
  }

  auto account = PlanProfileCredentials(files, "keys_with_account");
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account.value().steps[0].account_id, "123456789012");
}

TEST(PlanProfileCredentials, SsoLoginForms) {
  struct Case {
    std::string profile;
    SsoLogin want;
  } cases[] = {
      {"sso_new",
       {"corp", "https://corp.awsapps.com/start", "eu-west-1", "777777777777", "Admin",
        "sso:account:access"}},
      {"sso_legacy",
       {"", "https://legacy.awsapps.com/start", "us-east-2", "888888888888", "ReadOnly", ""}},
  };
  SharedConfig files = fixture();
  for (const auto& c : cases) {
    auto plan = PlanProfileCredentials(files, c.profile);
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    const SsoLogin& got = plan.value().steps.at(0).sso;
    EXPECT_EQ(got.session_name, c.want.session_name);
    EXPECT_EQ(got.start_url, c.want.start_url);
    EXPECT_EQ(got.region, c.want.region);
    EXPECT_EQ(got.account_id, c.want.account_id);
    EXPECT_EQ(got.role_name, c.want.role_name);
    EXPECT_EQ(got.registration_scopes, c.want.registration_scopes);
    EXPECT_EQ(got.CacheKey(), c.want.session_name.empty() ? c.want.start_url : c.want.session_name);
  }
}

}  // namespace
}  // namespace quillet::aws
