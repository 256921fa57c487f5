#include "aws/core/endpoint.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::aws {
namespace {

TEST(EndpointTest, ResolvesDynamoDbEndpoints) {
  struct Row {
    std::string region;
    bool fips;
    bool dualstack;
    std::string endpoint_url;
    std::string expected;  // a URL, or the error code
  };
  const std::vector<Row> rows = {
      {"us-east-1", false, false, "", "https://dynamodb.us-east-1.amazonaws.com/"},
      {"us-east-1", true, false, "", "https://dynamodb-fips.us-east-1.amazonaws.com/"},
      {"us-east-1", false, true, "", "https://dynamodb.us-east-1.api.aws/"},
      {"us-east-1", true, true, "", "https://dynamodb-fips.us-east-1.api.aws/"},
      {"eu-central-2", false, false, "", "https://dynamodb.eu-central-2.amazonaws.com/"},
      {"cn-north-1", false, false, "", "https://dynamodb.cn-north-1.amazonaws.com.cn/"},
      {"cn-north-1", false, true, "", "https://dynamodb.cn-north-1.api.amazonwebservices.com.cn/"},
      {"us-gov-west-1", true, false, "", "https://dynamodb.us-gov-west-1.amazonaws.com/"},
      {"us-gov-west-1", true, true, "", "https://dynamodb-fips.us-gov-west-1.api.aws/"},
      {"local", false, false, "", "http://localhost:8000/"},
      {"us-east-1", false, false, "http://127.0.0.1:4567", "http://127.0.0.1:4567/"},
      {"us-east-1", false, false, "https://ddb.example.com/", "https://ddb.example.com/"},
      {"us-east-1", false, false, "http://proxy:80/ddb", "http://proxy:80/ddb/"},
      {"", false, false, "http://127.0.0.1:4567", "http://127.0.0.1:4567/"},
      {"us-east-1", true, false, "http://127.0.0.1:4567", "InvalidEndpoint"},
      {"us-east-1", false, false, "127.0.0.1:4567", "InvalidEndpoint"},
      {"us-east-1", false, false, "ftp://host/", "InvalidEndpoint"},
      {"us-east-1", false, false, "http://host/?a=b", "InvalidEndpoint"},
      {"", false, false, "", "MissingRegion"},
      {"us-east-1.evil.com/", false, false, "", "InvalidRegion"},
      {"US-EAST-1", false, false, "", "InvalidRegion"},
  };
  for (const Row& row : rows) {
    ClientSettings settings{
        .endpoint_url = row.endpoint_url, .use_fips = row.fips, .use_dualstack = row.dualstack};
    auto url = ResolveDynamoDbEndpoint(settings, row.region);
    std::string got = url.ok() ? url.value() : url.error().code;
    EXPECT_EQ(got, row.expected) << row.region << " " << row.endpoint_url;
  }
}

}  // namespace
}  // namespace quillet::aws
