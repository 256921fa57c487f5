#include "aws/core/endpoint.h"
#include "aws/core/http.h"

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

// A port outside 1-65535 is refused before any request, naming the setting that holds the URL.
TEST(EndpointTest, PortsOutsideTheRangeAreRefused) {
  for (std::string usable : {"http://h:1/", "http://h:65535/", "http://h:/", "http://[::1]:8000/",
                             "http://[::1]/", "http://h:08000/"}) {
    auto root = EndpointRootUrl(usable);
    EXPECT_TRUE(root.ok()) << usable << ": " << root.error().Text();
  }
  struct Row {
    std::string url, port;
  } rows[] = {{"http://127.0.0.1:70000", "70000"},
              {"http://h:0/", "0"},
              {"https://[::1]:65536/", "65536"},
              {"http://h:99999999999/", "99999999999"},
              {"http://h:-1", "-1"},
              {"http://h:8o8o/", "8o8o"}};
  for (const Row& row : rows) {
    ClientSettings settings{.endpoint_url = row.url,
                            .endpoint_setting = "AWS_ENDPOINT_URL_DYNAMODB"};
    auto url = ResolveDynamoDbEndpoint(settings, "us-east-1");
    ASSERT_FALSE(url.ok()) << row.url;
    EXPECT_EQ(url.error().Text(), "InvalidEndpoint: invalid endpoint URL \"" + row.url +
                                      "\" in AWS_ENDPOINT_URL_DYNAMODB: the port \"" + row.port +
                                      "\" is not a number from 1 to 65535");
  }
  auto unnamed = EndpointRootUrl("http://h:0/p?X-Amz-Security-Token=secret");
  ASSERT_FALSE(unnamed.ok());
  EXPECT_EQ(unnamed.error().Text(),
            "InvalidEndpoint: invalid endpoint URL \"http://h:0/p\": the port \"0\" is not a "
            "number from 1 to 65535");
}

// URLs in messages keep scheme, host, port and path, and nothing else.
TEST(RedactUrlTest, DropsUserInformationQueryAndFragment) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"https://dynamodb.us-east-1.amazonaws.com/", "https://dynamodb.us-east-1.amazonaws.com/"},
      {"http://user:secret@host:1/path?X-Amz-Security-Token=tok#f", "http://host:1/path"},
      {"http://user@host", "http://host"},
      {"https://host/federation/credentials?account_id=1&role_name=r",
       "https://host/federation/credentials"},
      {"http://host/#secret", "http://host/"},
      {"http://user:pa/ss@host/p", "http://host/p"},   // an unescaped '/' in the password
      {"http://user:p@ss@host", "http://host"},        // an unescaped '@' in the password
      {"user:secret@host:1/path?q=1", "host:1/path"},  // no scheme
      {"ftp://user:secret@host/", "ftp://host/"},
      {"host/x?r=http://u:secret@y", "host/x"},  // "://" in the query only
      {"", ""},
  };
  for (const auto& [url, shown] : rows) EXPECT_EQ(RedactUrl(url), shown) << url;

  EXPECT_EQ(RedactUrlsIn("Unsupported proxy scheme for 'htp://u:secret@127.0.0.1:1'"),
            "Unsupported proxy scheme for 'htp://127.0.0.1:1'");
  EXPECT_EQ(RedactUrlsIn("Unsupported proxy syntax in \"u:secret@[bad\" (x)\n"),
            "Unsupported proxy syntax in \"[bad\" (x)\n");
  EXPECT_EQ(RedactUrlsIn("Could not resolve host: example.com"),
            "Could not resolve host: example.com");
}

// Every message about a configured endpoint shows it without its secrets.
TEST(RedactUrlTest, EndpointErrorsHoldNoSecret) {
  for (std::string url : {"http://user:secret@host:1/path?X-Amz-Security-Token=secret",
                          "http://host:1/path?X-Amz-Security-Token=secret",
                          "htp://user:secret@host", "user:secret@host:1"}) {
    auto root = EndpointRootUrl(url);
    ASSERT_FALSE(root.ok()) << url;
    EXPECT_EQ(root.error().code, "InvalidEndpoint");
    EXPECT_EQ(root.error().Text().find("secret"), std::string::npos) << root.error().Text();
    EXPECT_NE(root.error().Text().find("host"), std::string::npos) << root.error().Text();
  }
}

}  // namespace
}  // namespace quillet::aws
