// Where DynamoDB requests go: the configured endpoint URL when there is one, otherwise AWS's
// regional endpoint, with the FIPS and dual-stack variants the settings ask for.
#pragma once

#include <string>
#include <string_view>

#include "aws/client_settings.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The URL of DynamoDB's root ("https://dynamodb.us-east-1.amazonaws.com/") for the region.
// Fails with "MissingRegion" for an empty region, "InvalidRegion" for one that is not a host
// name label, "InvalidEndpoint" for an unusable configured URL or a configured URL together
// with FIPS or dual-stack.
base::Result<std::string, Error> ResolveDynamoDbEndpoint(const ClientSettings& settings,
                                                         std::string_view region);

}  // namespace quillet::aws
