// The AWS Sign-In service's token endpoint, as a console sign-in refresh uses it: an unsigned
// JSON request carrying the refresh token and a DPoP proof, answered with new credentials and
// the next refresh token. No key, token or proof reaches an error text.
#pragma once

#include <string>
#include <string_view>

#include "aws/credentials/login_cache.h"
#include "aws/credentials/provider_context.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The service's root URL: the configured "signin" endpoint (AWS_ENDPOINT_URL_SIGNIN,
// AWS_ENDPOINT_URL, a services section), else https://REGION.signin.aws.amazon.com/, with
// the China and GovCloud hosts and the FIPS (signin-fips.REGION.amazonaws.com) and
// dual-stack (signin.REGION.api.aws) variants the settings ask for. Fails with
// "MissingRegion" or "InvalidRegion" for a region that cannot make a host name.
base::Result<std::string, Error> SignInUrl(const ProviderContext& context, std::string_view region);

// POST <root>v1/token with {"clientId","grantType":"refresh_token","refreshToken"} and a
// fresh DPoP proof for each attempt. Gives `token` with the new keys, their expiry (now plus
// expiresIn), the new refresh token and the same account ID. Fails with the service's error
// (DecodeSignInError), a transport error, or "SerializationError" for an answer that lacks a
// member.
base::Result<LoginToken, Error> RefreshLoginToken(const ProviderContext& context,
                                                  const std::string& root_url,
                                                  const LoginToken& token);

// `token` refreshed by a 2xx answer's body: its keys, their expiry (the context's clock plus
// expiresIn) and the next refresh token. Fails with "SerializationError" for a body that is not
// a JSON object or lacks a member, naming no value.
base::Result<LoginToken, Error> ParseSignInAnswer(const ProviderContext& context,
                                                  std::string_view body, const LoginToken& token);

// The error of an answer outside 2xx. Its code is the body's OAuth "error" member
// ("TOKEN_EXPIRED", "USER_CREDENTIALS_CHANGED", ...) when there is one, else the exception's
// name as DecodeJsonServiceError reads it.
Error DecodeSignInError(const HttpResponse& response);

}  // namespace quillet::aws
