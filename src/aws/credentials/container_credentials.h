// Credentials from a container credentials endpoint (ECS tasks, EKS Pod Identity, local
// emulators): AWS_CONTAINER_CREDENTIALS_RELATIVE_URI on 169.254.170.2, or
// AWS_CONTAINER_CREDENTIALS_FULL_URI, which over plain http may only name a loopback address
// or one of the documented link-local hosts.
#pragma once

#include <string>

#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/credentials/provider_context.h"
#include "base/result.h"

namespace quillet::aws {

// Whether a full URI may be asked for credentials: any https URL; an http URL only when its
// host is, or resolves (through `system`) only to, loopback addresses (127.0.0.0/8, ::1),
// 169.254.170.2, 169.254.170.23 or fd00:ec2::23. The error says which host was refused and why.
base::Result<void, Error> CheckContainerUri(const Url& url, base::System& system);

// The credentials the endpoint hands out, asked with the Authorization header from
// AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE (read at each call) or AWS_CONTAINER_AUTHORIZATION_TOKEN.
// kCredentialsNotFound when neither URI variable is set; otherwise every failure is code
// "ContainerCredentialsError".
base::Result<Credentials, Error> ContainerCredentials(const ProviderContext& context);

}  // namespace quillet::aws
