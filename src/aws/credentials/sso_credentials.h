// Credentials of an IAM Identity Center (SSO) login: the token that "aws sso login" cached,
// refreshed through SSO-OIDC when it is about to expire (and written back), traded at the
// portal for the credentials of the profile's account and role.
#pragma once

#include <chrono>
#include <string>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/credential_plan.h"
#include "aws/credentials/provider_context.h"

namespace quillet::aws {

// A cached token this close to its expiry is refreshed first, when it can be.
inline constexpr std::chrono::minutes kSsoRefreshWindow{5};

// The role credentials of `login`, which belongs to `profile`. Fails with code "SSOTokenError"
// when the token is missing, unreadable, expired beyond refreshing or refused by the portal,
// with a message that names the cache file and says to run "aws sso login --profile
// <profile>"; with code "SSOError" when the portal fails otherwise.
base::Result<Credentials, Error> SsoCredentials(const ProviderContext& context,
                                                const std::string& profile, const SsoLogin& login);

}  // namespace quillet::aws
