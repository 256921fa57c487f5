#include "aws/credentials/resolve_client_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "base/testing/fake_env.h"

namespace quillet::aws {
namespace {

using base::FakeEnv;

TEST(ClientSettingsTest, ReadsTheEnvironment) {
  auto settings = ResolveClientSettings(FakeEnv({
      {"AWS_REGION", "eu-west-1"},
      {"AWS_MAX_ATTEMPTS", "7"},
      {"AWS_RETRY_MODE", "Adaptive"},
      {"AWS_CA_BUNDLE", "/etc/ca.pem"},
      {"AWS_USE_FIPS_ENDPOINT", "TRUE"},
      {"AWS_USE_DUALSTACK_ENDPOINT", "false"},
  }));
  ASSERT_TRUE(settings.ok()) << settings.error().Text();
  EXPECT_EQ(settings.value().region, "eu-west-1");
  EXPECT_EQ(settings.value().max_attempts, 7);
  EXPECT_EQ(settings.value().ca_bundle, "/etc/ca.pem");
  EXPECT_TRUE(settings.value().use_fips);
  EXPECT_FALSE(settings.value().use_dualstack);

  auto defaults = ResolveClientSettings(FakeEnv({{"AWS_MAX_ATTEMPTS", ""}}));
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults.value().max_attempts, std::nullopt);
  EXPECT_FALSE(defaults.value().ignore_configured_endpoints);
  EXPECT_EQ(defaults.value().endpoint_url, "");
}

TEST(ClientSettingsTest, ConfiguredEndpointUrls) {
  struct Row {
    std::map<std::string, std::string> env;
    std::string endpoint_url;
  };
  const std::vector<Row> rows = {
      {{{"AWS_ENDPOINT_URL", "http://global:1"}}, "http://global:1"},
      {{{"AWS_ENDPOINT_URL_DYNAMODB", "http://ddb:2"}, {"AWS_ENDPOINT_URL", "http://global:1"}},
       "http://ddb:2"},
      {{{"AWS_ENDPOINT_URL_DYNAMODB", ""}, {"AWS_ENDPOINT_URL", "http://global:1"}},
       "http://global:1"},
      {{{"AWS_ENDPOINT_URL_DYNAMODB", "http://ddb:2"},
        {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}},
       ""},
      {{{"AWS_ENDPOINT_URL", "http://global:1"}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "false"}},
       "http://global:1"},
  };
  for (const Row& row : rows) {
    auto settings = ResolveClientSettings(FakeEnv(row.env));
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings.value().endpoint_url, row.endpoint_url);
  }
}

TEST(ClientSettingsTest, AccountIdEndpointMode) {
  using Mode = ClientSettings::AccountIdEndpointMode;
  struct Row {
    std::string env;              // AWS_ACCOUNT_ID_ENDPOINT_MODE
    std::optional<Mode> profile;  // account_id_endpoint_mode, as ReadProfileSettings leaves it
    Mode want;
  };
  const std::vector<Row> rows = {
      {"", std::nullopt, Mode::kPreferred},
      {"DISABLED", std::nullopt, Mode::kDisabled},
      {"", Mode::kRequired, Mode::kRequired},
      {"Preferred", Mode::kDisabled, Mode::kPreferred},
      {"required", Mode::kDisabled, Mode::kRequired},
  };
  for (const Row& row : rows) {
    ProfileSettings profile;
    profile.values.account_id_endpoint_mode = row.profile;
    auto settings =
        ResolveClientSettings(FakeEnv({{"AWS_ACCOUNT_ID_ENDPOINT_MODE", row.env}}), profile);
    ASSERT_TRUE(settings.ok()) << settings.error().Text();
    EXPECT_EQ(settings.value().account_id_endpoint_mode, row.want) << row.env;
  }
}

TEST(ClientSettingsTest, RefusesUnreadableValues) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"AWS_MAX_ATTEMPTS", "0"},
      {"AWS_MAX_ATTEMPTS", "three"},
      {"AWS_MAX_ATTEMPTS", "3 "},
      {"AWS_MAX_ATTEMPTS", "-1"},
      {"AWS_RETRY_MODE", "fast"},
      {"AWS_USE_FIPS_ENDPOINT", "yes"},
      {"AWS_USE_DUALSTACK_ENDPOINT", "1"},
      {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "on"},
      {"AWS_ACCOUNT_ID_ENDPOINT_MODE", "always"},
  };
  for (const auto& [name, value] : rows) {
    auto settings = ResolveClientSettings(FakeEnv({{name, value}}));
    ASSERT_FALSE(settings.ok()) << name << "=" << value;
    EXPECT_EQ(settings.error().code, "ConfigurationError");
    EXPECT_EQ(settings.error().message.rfind(name + " must be ", 0), 0u);
    EXPECT_NE(settings.error().message.find(", not \"" + value + "\""), std::string::npos);
  }
}

// A refused value is shown with its control characters escaped; printable bytes stay.
TEST(ClientSettingsTest, RefusedValuesAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"AWS_ACCOUNT_ID_ENDPOINT_MODE",
       "AWS_ACCOUNT_ID_ENDPOINT_MODE must be preferred, disabled or required, not "
       "\"x\\x1b]0;pwned\\a\\r\\n\\u009b\\é\""},
      {"AWS_MAX_ATTEMPTS",
       "AWS_MAX_ATTEMPTS must be a positive integer, not \"x\\x1b]0;pwned\\a\\r\\n\\u009b\\é\""},
      {"AWS_RETRY_MODE",
       "AWS_RETRY_MODE must be legacy, standard or adaptive, not "
       "\"x\\x1b]0;pwned\\a\\r\\n\\u009b\\é\""},
      {"AWS_USE_FIPS_ENDPOINT",
       "AWS_USE_FIPS_ENDPOINT must be true or false, not \"x\\x1b]0;pwned\\a\\r\\n\\u009b\\é\""},
      {"AWS_USE_DUALSTACK_ENDPOINT",
       "AWS_USE_DUALSTACK_ENDPOINT must be true or false, not "
       "\"x\\x1b]0;pwned\\a\\r\\n\\u009b\\é\""},
  };
  for (const auto& [name, want] : rows) {
    auto settings = ResolveClientSettings(FakeEnv({{name, "x\x1b]0;pwned\a\r\n\xc2\x9b\\é"}}));
    ASSERT_FALSE(settings.ok()) << name;
    EXPECT_EQ(settings.error().message, want);
  }
}

// A setting that changes nothing here is still checked, and one that does is carried through.
TEST(ClientSettingsTest, IgnoringConfiguredEndpointsIsCarried) {
  auto ignoring = ResolveClientSettings(
      FakeEnv({{"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}, {"AWS_RETRY_MODE", "legacy"}}));
  ASSERT_TRUE(ignoring.ok()) << ignoring.error().Text();
  EXPECT_TRUE(ignoring.value().ignore_configured_endpoints);
  ProfileSettings profile;
  profile.values.ignore_configured_endpoints = true;
  auto from_profile = ResolveClientSettings(FakeEnv({}), profile);
  ASSERT_TRUE(from_profile.ok());
  EXPECT_TRUE(from_profile.value().ignore_configured_endpoints);
  auto overridden =
      ResolveClientSettings(FakeEnv({{"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "false"}}), profile);
  ASSERT_TRUE(overridden.ok());
  EXPECT_FALSE(overridden.value().ignore_configured_endpoints);
}

}  // namespace
}  // namespace quillet::aws
