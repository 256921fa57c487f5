#include "aws/core/account_endpoint.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::aws {
namespace {

using Mode = ClientSettings::AccountIdEndpointMode;

TEST(AccountEndpointTest, ChoosesTheAccountHostAsTheSdksDo) {
  struct Row {
    Mode mode;
    std::string region;
    std::string account;
    bool fips;
    bool dualstack;
    std::string endpoint_url;
    std::string expected;  // a URL, or the error's text
  };
  const Mode preferred = Mode::kPreferred, disabled = Mode::kDisabled, required = Mode::kRequired;
  const std::vector<Row> rows = {
      {preferred, "us-east-1", "123456789012", false, false, "",
       "https://123456789012.ddb.us-east-1.amazonaws.com/"},
      {required, "eu-west-1", "123456789012", false, false, "",
       "https://123456789012.ddb.eu-west-1.amazonaws.com/"},
      {preferred, "us-east-1", "123456789012", false, true, "",
       "https://123456789012.ddb.us-east-1.api.aws/"},
      {preferred, "us-east-1", "", false, false, "", "https://dynamodb.us-east-1.amazonaws.com/"},
      {disabled, "us-east-1", "123456789012", false, false, "",
       "https://dynamodb.us-east-1.amazonaws.com/"},
      // FIPS and the other partitions keep the regional host unless the account is a must.
      {preferred, "us-east-1", "123456789012", true, false, "",
       "https://dynamodb-fips.us-east-1.amazonaws.com/"},
      {preferred, "cn-north-1", "123456789012", false, false, "",
       "https://dynamodb.cn-north-1.amazonaws.com.cn/"},
      {preferred, "us-gov-west-1", "123456789012", false, false, "",
       "https://dynamodb.us-gov-west-1.amazonaws.com/"},
      {preferred, "local", "123456789012", false, false, "", "http://localhost:8000/"},
      // A configured endpoint is used as it is, whatever the mode.
      {preferred, "us-east-1", "123456789012", false, false, "http://127.0.0.1:4567",
       "http://127.0.0.1:4567/"},
      {required, "us-east-1", "", false, false, "http://127.0.0.1:4567", "http://127.0.0.1:4567/"},
      {required, "us-east-1", "123456789012", true, false, "",
       "ConfigurationError: Invalid Configuration: AccountIdEndpointMode is required and FIPS is "
       "enabled, but FIPS account endpoints are not supported"},
      {required, "cn-north-1", "123456789012", false, false, "",
       "ConfigurationError: Invalid Configuration: AccountIdEndpointMode is required but account "
       "endpoints are not supported in this partition"},
      {required, "us-east-1", "", false, false, "",
       "ConfigurationError: AccountIdEndpointMode is required but no AccountID was provided or "
       "able to be loaded"},
      {preferred, "us-east-1", "12345.evil.com/x", false, false, "",
       "ConfigurationError: Credentials-sourced account ID parameter is invalid"},
      {required, "us-east-1", "-123", false, false, "",
       "ConfigurationError: Credentials-sourced account ID parameter is invalid"},
      {disabled, "us-east-1", "12345.evil.com/x", false, false, "",
       "https://dynamodb.us-east-1.amazonaws.com/"},
      {preferred, "", "123456789012", false, false, "",
       "MissingRegion: could not find region configuration"},
  };
  for (const Row& row : rows) {
    ClientSettings settings{.endpoint_url = row.endpoint_url,
                            .use_fips = row.fips,
                            .use_dualstack = row.dualstack,
                            .account_id_endpoint_mode = row.mode};
    auto url = ResolveDynamoDbAccountEndpoint(settings, row.region, row.account);
    std::string got = url.ok() ? url.value() : url.error().Text();
    EXPECT_EQ(got, row.expected) << row.region << " " << row.account << " " << row.endpoint_url;
  }
}

}  // namespace
}  // namespace quillet::aws
