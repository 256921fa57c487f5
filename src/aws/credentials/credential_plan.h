// How a profile obtains credentials, decided from the shared files alone: a list of steps
// that a credentials provider later carries out. The first step yields base credentials;
// each following step assumes a role with the credentials of the step before it.
// Failures have code "ConfigurationError".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/credentials/profile.h"
#include "base/result.h"

namespace quillet::aws {

struct RoleToAssume {
  std::string role_arn{};
  std::string role_session_name{};  // empty: the provider picks one
  std::string external_id{};
  std::string mfa_serial{};
  std::optional<int> duration_seconds{};
};

// An IAM Identity Center login: the [sso-session] form, or the legacy form whose settings
// all sit in the profile (then session_name is empty).
struct SsoLogin {
  std::string session_name;
  std::string start_url;
  std::string region;  // sso_region
  std::string account_id;
  std::string role_name;
  std::string registration_scopes;  // sso-session form only

  // The text whose SHA-1 names the token cache file: the session name, or the start URL.
  const std::string& CacheKey() const { return session_name.empty() ? start_url : session_name; }
};

struct CredentialStep {
  enum class Kind {
    kStaticKeys,           // aws_access_key_id, aws_secret_access_key, aws_session_token
    kEnvironment,          // credential_source = Environment
    kEc2InstanceMetadata,  // credential_source = Ec2InstanceMetadata
    kEcsContainer,         // credential_source = EcsContainer
    kWebIdentity,          // AssumeRoleWithWebIdentity with role and token file
    kSso,                  // GetRoleCredentials with a cached IAM Identity Center token
    kLogin,                // login_session: a console sign-in ("aws login")
    kProcess,              // credential_process
    kAssumeRole,           // AssumeRole with the previous step's credentials
  };
  Kind kind = Kind::kStaticKeys;
  std::string profile;  // the profile whose settings this step carries out

  std::string access_key_id;            // kStaticKeys
  std::string secret_access_key;        // kStaticKeys
  std::string session_token;            // kStaticKeys, may be empty
  std::string account_id;               // kStaticKeys, kProcess: aws_account_id, may be empty
  RoleToAssume role;                    // kAssumeRole, kWebIdentity
  std::string web_identity_token_file;  // kWebIdentity
  SsoLogin sso;                         // kSso
  std::string command;                  // kProcess
  std::string login_session;            // kLogin
};

struct CredentialPlan {
  std::vector<CredentialStep> steps;  // empty: the profile names no credentials
};

// Decides, for the profile `name`, in this order: role_arn with source_profile (resolved
// through further profiles; a profile that is its own source uses its own keys),
// credential_source or web_identity_token_file; an IAM Identity Center login; static keys
// from the credentials file; a console sign-in (login_session); credential_process; static keys
// from the config file. Errors: a
// missing profile (other than "default"), a source_profile chain that loops, a source profile
// without credentials, and incomplete or conflicting settings, each naming the profile and the
// settings.
base::Result<CredentialPlan, Error> PlanProfileCredentials(const SharedConfig& files,
                                                           std::string_view name);

}  // namespace quillet::aws
