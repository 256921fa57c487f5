// The two IAM Identity Center services behind an SSO profile: the portal, whose
// GetRoleCredentials trades a login's access token for role credentials, and SSO-OIDC, whose
// CreateToken refreshes that access token. Both speak JSON over REST; no token or secret
// reaches an error text.
#pragma once

#include <string>
#include <string_view>

#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/credentials/credential_plan.h"
#include "aws/credentials/provider_context.h"
#include "aws/credentials/sso_cache.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The portal's root URL for `sso_region`: the configured "sso" endpoint, else
// https://portal.sso.<sso_region>.amazonaws.com/.
base::Result<std::string, Error> SsoPortalUrl(const ProviderContext& context,
                                              std::string_view sso_region);

// SSO-OIDC's root URL: the configured "sso-oidc" endpoint, else
// https://oidc.<sso_region>.amazonaws.com/.
base::Result<std::string, Error> SsoOidcUrl(const ProviderContext& context,
                                            std::string_view sso_region);

// GET <portal>federation/credentials?account_id=..&role_name=.. with the access token in the
// x-amz-sso_bearer_token header. Fails with the service's error (an expired or revoked token
// is "UnauthorizedException", status 401) or a transport error.
base::Result<Credentials, Error> GetRoleCredentials(const ProviderContext& context,
                                                    const std::string& portal_url,
                                                    const SsoLogin& login,
                                                    const std::string& access_token);

// POST <oidc>token with grantType "refresh_token" and the token's client registration.
// Gives `token` with the new access token, its expiry and the new refresh token when the
// service sends one.
base::Result<SsoToken, Error> RefreshSsoToken(const ProviderContext& context,
                                              const std::string& oidc_url, const SsoToken& token);

// Reads a GetRoleCredentials answer: roleCredentials with accessKeyId, secretAccessKey,
// sessionToken and expiration (milliseconds since the epoch). Code "SerializationError".
base::Result<Credentials, Error> ParseRoleCredentials(std::string_view json);

// The error of a REST-JSON answer outside 2xx: the code from x-amzn-ErrorType, the body's
// __type or its OAuth "error"; the message from message, Message or error_description. Control
// characters of these texts come escaped (base::EscapeControls).
Error DecodeJsonServiceError(const HttpResponse& response);

}  // namespace quillet::aws
