// Credentials of the EC2 instance's IAM role from the instance metadata service, version 2:
// a session token by PUT, the role's name, then its credentials; version 1 (no token) where the
// service refuses the PUT. One attempt with a short time-out, so that a machine off EC2 does
// not wait.
#pragma once

#include <string>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/profile.h"
#include "aws/credentials/provider_context.h"
#include "base/env.h"
#include "base/result.h"

namespace quillet::aws {

// The service's root URL: AWS_EC2_METADATA_SERVICE_ENDPOINT, the profile's
// ec2_metadata_service_endpoint, else by AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE or the
// profile's ec2_metadata_service_endpoint_mode: "IPv4" (the default) http://169.254.169.254,
// "IPv6" http://[fd00:ec2::254]. Fails with "ConfigurationError" on another mode or a bad URL.
base::Result<std::string, Error> ImdsEndpoint(const base::EnvReader& env, const Profile& profile);

// The role's credentials. A token request answered 403, 404 or 405 is followed by the same
// requests without a token, unless AWS_EC2_METADATA_V1_DISABLED or the profile's
// ec2_metadata_v1_disabled is true. kCredentialsNotFound when AWS_EC2_METADATA_DISABLED is
// true, when no service answers, when it gives no token (and IMDSv1 is not an option) or the
// instance has no role; code "EC2MetadataError" when the role's credentials cannot be had or
// read.
base::Result<Credentials, Error> ImdsCredentials(const ProviderContext& context);

}  // namespace quillet::aws
