#include "aws/credentials/resolve_client_settings.h"

#include <gtest/gtest.h>

#include <map>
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
  EXPECT_EQ(settings.value().retry_mode, "adaptive");
  EXPECT_EQ(settings.value().ca_bundle, "/etc/ca.pem");
  EXPECT_TRUE(settings.value().use_fips);
  EXPECT_FALSE(settings.value().use_dualstack);

  auto defaults = ResolveClientSettings(FakeEnv({{"AWS_MAX_ATTEMPTS", ""}}));
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults.value().max_attempts, std::nullopt);
  EXPECT_EQ(defaults.value().retry_mode, "standard");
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
    std::string env;      // AWS_ACCOUNT_ID_ENDPOINT_MODE
    std::string profile;  // account_id_endpoint_mode, as ReadProfileSettings leaves it
    Mode want;
  };
  const std::vector<Row> rows = {
      {"", "", Mode::kPreferred},
      {"DISABLED", "", Mode::kDisabled},
      {"", "required", Mode::kRequired},
      {"Preferred", "disabled", Mode::kPreferred},
      {"required", "disabled", Mode::kRequired},
  };
  for (const Row& row : rows) {
    ProfileSettings profile;
    profile.account_id_endpoint_mode = row.profile;
    auto settings =
        ResolveClientSettings(FakeEnv({{"AWS_ACCOUNT_ID_ENDPOINT_MODE", row.env}}), profile);
    ASSERT_TRUE(settings.ok()) << settings.error().Text();
    EXPECT_EQ(settings.value().account_id_endpoint_mode, row.want) << row.env << "/" << row.profile;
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
    EXPECT_NE(settings.error().message.find(name), std::string::npos);
    EXPECT_NE(settings.error().message.find("\"" + value + "\""), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::aws
