#include "aws/core/account_endpoint.h"

#include <algorithm>

#include "aws/core/endpoint.h"
#include "aws/core/str_cat.h"

namespace quillet::aws {
namespace {

using Mode = ClientSettings::AccountIdEndpointMode;

Error configurationError(std::string message) {
  return Error{.code = "ConfigurationError", .message = std::move(message)};
}

// The regions of AWS's main partition; China, GovCloud and the isolated regions have no
// account endpoints.
bool inAwsPartition(std::string_view region) {
  for (std::string_view other : {"cn-", "us-gov-", "us-iso", "eu-iso"}) {
    if (region.starts_with(other)) return false;
  }
  return region != "local";
}

// A DNS label: 1 to 63 letters, digits and inner hyphens.
bool isHostLabel(std::string_view text) {
  return !text.empty() && text.size() <= 63 && text.front() != '-' && text.back() != '-' &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-';
         });
}

}  // namespace

bool DynamoDbEndpointNeedsAccountId(const ClientSettings& settings) {
  return settings.endpoint_url.empty() && settings.account_id_endpoint_mode != Mode::kDisabled;
}

base::Result<std::string, Error> ResolveDynamoDbAccountEndpoint(const ClientSettings& settings,
                                                                std::string_view region,
                                                                std::string_view account_id) {
  if (!DynamoDbEndpointNeedsAccountId(settings) || !IsRegionName(region)) {
    return ResolveDynamoDbEndpoint(settings, region);
  }
  if (settings.account_id_endpoint_mode == Mode::kRequired) {
    if (settings.use_fips) {
      return configurationError(
          "Invalid Configuration: AccountIdEndpointMode is required and FIPS is enabled, but "
          "FIPS account endpoints are not supported");
    }
    if (!inAwsPartition(region)) {
      return configurationError(
          "Invalid Configuration: AccountIdEndpointMode is required but account endpoints are "
          "not supported in this partition");
    }
    if (account_id.empty()) {
      return configurationError(
          "AccountIdEndpointMode is required but no AccountID was provided or able to be "
          "loaded");
    }
  } else if (account_id.empty() || settings.use_fips || !inAwsPartition(region)) {
    return ResolveDynamoDbEndpoint(settings, region);
  }
  if (!isHostLabel(account_id)) {
    return configurationError("Credentials-sourced account ID parameter is invalid");
  }
  return StrCat({"https://", account_id, ".ddb.", region, ".",
                 settings.use_dualstack ? "api.aws" : "amazonaws.com", "/"});
}

}  // namespace quillet::aws
