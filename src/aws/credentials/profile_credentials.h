// The credentials of the selected profile of the shared files, obtained by carrying out its
// credential plan: base credentials from static keys, an IAM Identity Center login, a console
// sign-in, a credential_process, a web identity or a credential_source, then each role of the chain
// assumed in turn (asking for an MFA code on the terminal where the role needs one).
#pragma once

#include <string>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/credential_plan.h"
#include "aws/credentials/provider_context.h"

namespace quillet::aws {

// The prompt for the MFA code of a role whose profile sets mfa_serial.
std::string MfaPrompt(const std::string& mfa_serial);

// Carries out the steps of `plan` in order; the first failing step's error ends it. Codes:
// "AssumeRoleError", "WebIdentityError", "SSOTokenError", "SSOError", "LoginSessionError",
// "CredentialProcessError", "CredentialSourceError"; service errors are their cause.
base::Result<Credentials, Error> ExecuteCredentialPlan(const ProviderContext& context,
                                                       const CredentialPlan& plan);

// The selected profile. kCredentialsNotFound when the profile does not exist or names no
// credentials; code "ConfigurationError" when its settings are incomplete or contradictory;
// otherwise as ExecuteCredentialPlan, since a profile that names credentials means them.
base::Result<Credentials, Error> ProfileCredentials(const ProviderContext& context);

}  // namespace quillet::aws
