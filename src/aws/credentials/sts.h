// AWS STS through its query API: AssumeRole, signed with the caller's credentials, and
// AssumeRoleWithWebIdentity, unsigned. Requests are form-encoded POSTs; answers are XML.
// Neither the credentials nor the web identity token reach an error text.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/credentials/credential_plan.h"
#include "aws/credentials/provider_context.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

struct StsEndpoint {
  std::string url;     // the service's root URL, ending in '/'
  std::string region;  // the signing region
};

// STS for the session's region (us-east-1 when none is configured): the "sts" endpoint that
// ConfiguredEndpoint gives, else https://sts.<region>.amazonaws.com/ (.com.cn in China).
// Fails on an unusable configured URL or region name.
base::Result<StsEndpoint, Error> ResolveStsEndpoint(const ProviderContext& context);

// Assumes `role` with the `source` credentials. A non-empty mfa_code goes with role.mfa_serial.
// The session name is role.role_session_name, or DefaultRoleSessionName. Fails with the
// service's error (code, message, status code, request ID) or a transport error.
base::Result<Credentials, Error> AssumeRole(const ProviderContext& context,
                                            const Credentials& source, const RoleToAssume& role,
                                            const std::string& mfa_code);

// Exchanges a web identity (OIDC) token for the credentials of `role`, without signing.
base::Result<Credentials, Error> AssumeRoleWithWebIdentity(const ProviderContext& context,
                                                           const RoleToAssume& role,
                                                           const std::string& token);

// "quillet-<seconds since the epoch>": the session name when none is configured.
std::string DefaultRoleSessionName(std::chrono::system_clock::time_point now);

// name=value pairs joined by '&', both percent-encoded as a form body.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// The Credentials of an <action>Response/<action>Result answer, with the account ID of its
// AssumedRoleUser's ARN when it has one. Fails with code
// "SerializationError" when the XML is malformed or lacks a field.
base::Result<Credentials, Error> ParseStsCredentials(std::string_view xml, std::string_view action);

// The error an STS answer outside 2xx stands for: <Error><Code> and <Message>, the status
// code and the request ID, with control characters escaped (base::EscapeControls); code
// "UnknownError" when the body is not an STS error.
Error DecodeStsError(const HttpResponse& response);

}  // namespace quillet::aws
