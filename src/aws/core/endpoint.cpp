#include "aws/core/endpoint.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "aws/core/http.h"
#include "aws/core/str_cat.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

struct Partition {
  std::string_view dns_suffix;
  std::string_view dualstack_suffix;
  bool fips_uses_plain_host;  // GovCloud's DynamoDB endpoints are FIPS endpoints already
};

Partition partitionOf(std::string_view region) {
  if (region.starts_with("cn-")) return {"amazonaws.com.cn", "api.amazonwebservices.com.cn", false};
  if (region.starts_with("us-gov-")) return {"amazonaws.com", "api.aws", true};
  return {"amazonaws.com", "api.aws", false};
}

base::Result<std::string, Error> configuredEndpoint(const ClientSettings& settings) {
  if (settings.use_fips || settings.use_dualstack) {
    return Error{.code = "InvalidEndpoint",
                 .message =
                     "a configured endpoint URL cannot be combined with FIPS or "
                     "dual-stack endpoints"};
  }
  return EndpointRootUrl(settings.endpoint_url, settings.endpoint_setting);
}

}  // namespace

base::Result<std::string, Error> EndpointRootUrl(std::string_view endpoint,
                                                 std::string_view setting) {
  auto url = ParseUrl(endpoint);
  if (!url.ok()) return url.error();
  if (auto port = UnusablePort(url.value().authority)) {
    return Error{.code = "InvalidEndpoint",
                 .message = StrCat({"invalid endpoint URL \"", RedactUrl(endpoint), "\"",
                                    setting.empty() ? "" : " in ", setting, ": the port ",
                                    base::Quote(*port), " is not a number from 1 to 65535"})};
  }
  if (!url.value().query.empty()) {
    return Error{
        .code = "InvalidEndpoint",
        .message = StrCat({"the endpoint URL \"", RedactUrl(endpoint), "\" holds a query"})};
  }
  std::string root = url.value().scheme + "://" + url.value().authority + url.value().path;
  if (!root.ends_with('/')) root += '/';
  return root;
}

bool IsRegionName(std::string_view region) {
  return !region.empty() && region.front() != '-' && region.back() != '-' &&
         std::all_of(region.begin(), region.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
         });
}

std::string_view DnsSuffix(std::string_view region) { return partitionOf(region).dns_suffix; }

base::Result<std::string, Error> ResolveDynamoDbEndpoint(const ClientSettings& settings,
                                                         std::string_view region) {
  if (!settings.endpoint_url.empty()) return configuredEndpoint(settings);
  if (region.empty()) {
    return Error{.code = "MissingRegion", .message = "could not find region configuration"};
  }
  if (!IsRegionName(region)) {
    return Error{
        .code = "InvalidRegion",
        .message = StrCat({"\"", base::EscapeControls(region), "\" is not a valid region name"})};
  }
  if (region == "local") return std::string("http://localhost:8000/");
  Partition partition = partitionOf(region);
  bool fips_host =
      settings.use_fips && !(partition.fips_uses_plain_host && !settings.use_dualstack);
  std::string host = fips_host ? "dynamodb-fips." : "dynamodb.";
  host += region;
  host += '.';
  host += settings.use_dualstack ? partition.dualstack_suffix : partition.dns_suffix;
  return "https://" + host + "/";
}

}  // namespace quillet::aws
