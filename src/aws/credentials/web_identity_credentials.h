// Credentials for a role assumed with a web identity (OIDC) token read from a file, as
// Kubernetes and other workload identity systems provide it: from the environment
// (AWS_WEB_IDENTITY_TOKEN_FILE, AWS_ROLE_ARN, AWS_ROLE_SESSION_NAME) or from a profile.
#pragma once

#include <string>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/credential_plan.h"
#include "aws/credentials/provider_context.h"

namespace quillet::aws {

// Reads the token in `token_file` ("~" expanded) and assumes `role` with it through STS.
// Fails with code "WebIdentityError" when the file cannot be read or is empty, or when STS
// refuses (the service's error is the cause). The token never reaches an error text.
base::Result<Credentials, Error> WebIdentityCredentials(const ProviderContext& context,
                                                        const RoleToAssume& role,
                                                        const std::string& token_file);

// The web identity named by the environment. Has nothing (kCredentialsNotFound) unless both
// AWS_WEB_IDENTITY_TOKEN_FILE and AWS_ROLE_ARN are set; then fails as WebIdentityCredentials.
base::Result<Credentials, Error> WebIdentityEnvCredentials(const ProviderContext& context);

}  // namespace quillet::aws
