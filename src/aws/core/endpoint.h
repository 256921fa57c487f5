// Where DynamoDB requests go: the configured endpoint URL when there is one, otherwise AWS's
// regional endpoint, with the FIPS and dual-stack variants the settings ask for.
#pragma once

#include <string>
#include <string_view>

#include "aws/core/client_settings.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The URL of DynamoDB's root ("https://dynamodb.us-east-1.amazonaws.com/") for the region.
// Fails with "MissingRegion" for an empty region, "InvalidRegion" for one that is not a host
// name label, "InvalidEndpoint" for an unusable configured URL or a configured URL together
// with FIPS or dual-stack.
base::Result<std::string, Error> ResolveDynamoDbEndpoint(const ClientSettings& settings,
                                                         std::string_view region);

// A configured endpoint URL as the root URL of a service: scheme, authority and path, ending
// in '/'. Fails with "InvalidEndpoint" for a URL that is not http(s), holds a query, or has a
// port outside 1-65535; that message names `setting`, the setting that holds the URL, if given.
base::Result<std::string, Error> EndpointRootUrl(std::string_view url,
                                                 std::string_view setting = {});

// Whether `region` can stand in a host name: lower-case letters, digits and inner hyphens.
bool IsRegionName(std::string_view region);

// The DNS suffix of AWS's hosts in the region's partition: "amazonaws.com", or
// "amazonaws.com.cn" for the China regions.
std::string_view DnsSuffix(std::string_view region);

}  // namespace quillet::aws
