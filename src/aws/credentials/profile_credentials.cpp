/*
 * Turns the selected profile into credentials by running its plan as a chain. `ProfileCredentials`
 * has the plan made from the parsed files and passes it to `ExecuteCredentialPlan`, where the
 * first step goes through `baseStep` and the steps after it through `assumeRole`, signed with what
 * the step before gave. The step order therefore matters: a plan has to open with a step that
 * needs no source credentials. A missing profile or one without credentials gives
 * kCredentialsNotFound, whereas a credential_source that finds nothing is turned into a failure of
 * its own.
 */
#include "aws/credentials/profile_credentials.h"

#include <utility>

#include "aws/core/rfc3339.h"
#include "aws/credentials/chain.h"
#include "aws/credentials/container_credentials.h"
#include "aws/credentials/credential_process.h"
#include "aws/credentials/env_credentials.h"
#include "aws/credentials/imds_credentials.h"
#include "aws/credentials/login_credentials.h"
#include "aws/credentials/sso_credentials.h"
#include "aws/credentials/sts.h"
#include "aws/credentials/web_identity_credentials.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

using Kind = CredentialStep::Kind;

// The name comes from outside the program, so control characters are escaped before it goes into a
// message.
std::string profileLabel(const std::string& profile) {
  return "profile \"" + base::EscapeControls(profile) + "\": ";
}

// A credential_source must yield credentials: having none is a failure here.
base::Result<Credentials, Error> fromSource(const CredentialStep& step, const char* source,
                                            base::Result<Credentials, Error> found) {
  // Only kCredentialsNotFound is recoded: left as it is, it would read like a profile that names
  // no credentials. Success and other errors pass through unchanged.
  if (found.ok() || found.error().code != kCredentialsNotFound) return found;
  return Error{.code = "CredentialSourceError",
               .message = profileLabel(step.profile) + "credential_source " + source + ": " +
                          found.error().message};
}

base::Result<Credentials, Error> fromProcess(const ProviderContext& context,
                                             const CredentialStep& step) {
  auto found = RunCredentialProcess(*context.system, step.command);
  if (!found.ok()) {
    return Error{.code = "CredentialProcessError",
                 .message = profileLabel(step.profile) + found.error().message};
  }
  ProcessCredentials& process = found.value();
  // An expiry equal to the current time already counts as expired. A process that gives no expiry
  // passes, and the credentials then carry none.
  if (process.expiration && *process.expiration <= context.clock()) {
    return Error{.code = "CredentialProcessError",
                 .message = profileLabel(step.profile) +
                            "credential_process gave credentials that expired at " +
                            FormatRfc3339(*process.expiration)};
  }
  // The process's own AccountId wins over the profile's aws_account_id.
  return Credentials{
      .access_key_id = std::move(process.access_key_id),
      .secret_access_key = std::move(process.secret_access_key),
      .session_token = std::move(process.session_token),
      .expiration = process.expiration,
      .account_id = process.account_id.empty() ? step.account_id : std::move(process.account_id)};
}

base::Result<Credentials, Error> assumeRole(const ProviderContext& context,
                                            const CredentialStep& step, const Credentials& source) {
  std::string code;
  // The question comes before any request, so a terminal that cannot be asked, or an empty answer,
  // ends the step without calling STS. For a role without mfa_serial the code stays empty.
  if (!step.role.mfa_serial.empty()) {
    auto typed = context.system->AskTerminal(MfaPrompt(step.role.mfa_serial));
    if (!typed.ok()) {
      return Error{.code = "AssumeRoleError",
                   .message = profileLabel(step.profile) + "cannot ask for the MFA code of " +
                              base::EscapeControls(step.role.mfa_serial) + ": " +
                              typed.error().message()};
    }
    code = typed.value();
    if (code.empty()) {
      return Error{.code = "AssumeRoleError",
                   .message = profileLabel(step.profile) + "no MFA code was typed"};
    }
  }
  auto credentials = AssumeRole(context, source, step.role, code);
  if (!credentials.ok()) {
    // The STS error is kept as the cause, below a message that names the profile and the role.
    return WrapError("AssumeRoleError",
                     profileLabel(step.profile) + "cannot assume role " +
                         base::EscapeControls(step.role.role_arn),
                     credentials.error());
  }
  return credentials;
}

base::Result<Credentials, Error> baseStep(const ProviderContext& context,
                                          const CredentialStep& step) {
  // A web identity step gets its role here and not in `assumeRole`, because the token file stands
  // in for source keys. kAssumeRole breaks out to the error below: as a first step it has nothing
  // to sign with.
  switch (step.kind) {
    case Kind::kStaticKeys:
      return Credentials{.access_key_id = step.access_key_id,
                         .secret_access_key = step.secret_access_key,
                         .session_token = step.session_token,
                         .account_id = step.account_id};
    case Kind::kEnvironment:
      return fromSource(step, "Environment",
                        EnvCredentialsProvider(context.env(), [system = context.system] {
                          return system->Now();
                        }).Resolve());
    case Kind::kEc2InstanceMetadata:
      return fromSource(step, "Ec2InstanceMetadata", ImdsCredentials(context));
    case Kind::kEcsContainer:
      return fromSource(step, "EcsContainer", ContainerCredentials(context));
    case Kind::kWebIdentity:
      return WebIdentityCredentials(context, step.role, step.web_identity_token_file);
    case Kind::kSso:
      return SsoCredentials(context, step.profile, step.sso);
    case Kind::kLogin:
      return LoginCredentials(context, step.profile, step.login_session);
    case Kind::kProcess:
      return fromProcess(context, step);
    case Kind::kAssumeRole:
      break;
  }
  return Error{.code = "ConfigurationError",
               .message = profileLabel(step.profile) + "a role to assume has no source"};
}

}  // namespace

std::string MfaPrompt(const std::string& mfa_serial) {
  return "Enter MFA code for " + base::EscapeControls(mfa_serial) + ": ";
}

base::Result<Credentials, Error> ExecuteCredentialPlan(const ProviderContext& context,
                                                       const CredentialPlan& plan) {
  // Needed before front(), which is undefined on an empty vector.
  if (plan.steps.empty()) {
    return Error{.code = kCredentialsNotFound, .message = "the plan has no steps"};
  }
  auto credentials = baseStep(context, plan.steps.front());
  // With steps keys, ops, admin, the keys sign the request for ops, and the credentials of ops
  // sign the one for admin. The loop condition stops at the first failure, whose error is then
  // returned.
  for (size_t i = 1; i < plan.steps.size() && credentials.ok(); ++i) {
    // The source's keys sign the request to assume the role, before the chain sees any.
    std::string source = "profile \"" + plan.steps[i - 1].profile + "\"";
    // The label names step i - 1, since that profile supplied the keys being checked, not the one
    // whose role comes next.
    if (auto checked = CheckCredentials(credentials.value(), source); !checked.ok()) {
      return checked.error();
    }
    credentials = assumeRole(context, plan.steps[i], credentials.value());
  }
  return credentials;
}

base::Result<Credentials, Error> ProfileCredentials(const ProviderContext& context) {
  const SessionConfig& config = *context.config;
  // An absent "default" that no variable names arrives here as an unfound profile, not as an
  // error.
  if (!config.profile.found) {
    std::string where = config.files.paths.config.empty()
                            ? "no home directory is known for ~/.aws/config"
                            : "it is in neither " + config.files.paths.config + " nor " +
                                  config.files.paths.credentials;
    return Error{.code = kCredentialsNotFound, .message = where};
  }
  // Planning errors, such as a source_profile loop, are returned before any step runs.
  auto plan = PlanProfileCredentials(config.files, config.profile.name);
  if (!plan.ok()) return plan.error();
  if (plan.value().steps.empty()) {
    return Error{.code = kCredentialsNotFound, .message = "it names no credentials"};
  }
  return ExecuteCredentialPlan(context, plan.value());
}

}  // namespace quillet::aws
