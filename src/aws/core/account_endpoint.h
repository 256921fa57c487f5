// DynamoDB's account-based endpoints ("https://123456789012.ddb.us-east-1.amazonaws.com/"):
// when the credentials name their account, requests go to that account's own host, as the AWS
// SDKs send them by default; account_id_endpoint_mode turns this off or makes it a must.
#pragma once

#include <string>
#include <string_view>

#include "aws/core/client_settings.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// Whether the endpoint depends on the credentials: no endpoint URL is configured and the mode
// is not "disabled". The caller then finds the credentials before the endpoint.
bool DynamoDbEndpointNeedsAccountId(const ClientSettings& settings);

// The endpoint for a request made with credentials of `account_id` ("" when they name none).
// In the aws partition without FIPS, a known account gives https://ACCOUNT.ddb.REGION.
// amazonaws.com/ (api.aws with dual-stack); everything else is ResolveDynamoDbEndpoint's
// answer. A configured endpoint URL is used as it is. Fails with "ConfigurationError" for an
// account ID that cannot be a host name label (unless the mode is "disabled"), and, when the
// mode is "required", for FIPS, another partition or no account ID.
base::Result<std::string, Error> ResolveDynamoDbAccountEndpoint(const ClientSettings& settings,
                                                                std::string_view region,
                                                                std::string_view account_id);

}  // namespace quillet::aws
