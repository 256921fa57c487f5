/*
 * Checks how the shared files become a profile, its client settings and a service's endpoint URL.
 * `load` puts file texts into an in-memory system and parses them with `LoadSharedConfig`; the
 * tests then go on through `FindProfile` and `ReadProfileSettings`, and the endpoint test also
 * through `ResolveClientSettings`, in the order in which each result feeds the next. Most tests
 * are tables whose errors are compared as full texts, so a reworded message has to be changed here
 * as well.
 */
#include "aws/credentials/profile.h"

#include <gtest/gtest.h>

#include "aws/credentials/file_limits.h"
#include "aws/credentials/resolve_client_settings.h"
#include "aws/testing/test_fakes.h"
#include "base/testing/fake_env.h"
#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

using base::FakeEnv;

// A file that exists but cannot be read, in the tables below.
const std::string kUnreadableFile = "\x01unreadable";

// Built from "/h", the same home that `load` sets, so that files stored under these paths are
// found without any variable naming them.
const std::string kConfigPath = testing::HomePath("/h", ".aws/config");
const std::string kCredentialsPath = testing::HomePath("/h", ".aws/credentials");

// `files` maps a path to its content, or to kUnreadableFile for a file that exists but fails to
// open. `env` adds variables to those that set the home.
base::Result<SharedConfig, Error> load(std::map<std::string, std::string> files,
                                       std::map<std::string, std::string> env = {}) {
  // Must come before the map is moved into the system, or the home would not be in the environment
  // the loader sees.
  testing::SetAwsHome(env, "/h");
  base::MemorySystem system;
  system.env = std::move(env);
  for (auto& [path, content] : files) {
    if (content == kUnreadableFile) {
      // This reason is what the expected errors show after "cannot read PATH: ".
      system.unreadable[path] = "Permission denied";
    } else {
      system.files[path] = std::move(content);
    }
  }
  // The system ends with this call while the tests go on using the result, so the parsed files
  // must not refer back into it.
  return LoadSharedConfig(system);
}

TEST(SelectedProfile, MergesFilesAndSelectsByEnvironment) {
  // "dev" is split over both files: its region is in the config file alone, and its key ID is in
  // both, so one lookup shows the merge and which file wins. [qa] lacks the "profile " prefix that
  // the config file requires, and so is not found but gives a hint in the error. In the
  // credentials file the bare [dev] is the right form.
  const std::string config =
      "[default]\nregion = us-east-1\n"
      "[profile dev]\nregion = eu-west-1\naws_access_key_id = FROM_CONFIG\n"
      "[profile ops]\nregion = ap-south-1\n"
      "[qa]\nregion = us-west-2\n";
  const std::string credentials =
      "[dev]\naws_access_key_id = FROM_CREDENTIALS\n[only_here]\naws_access_key_id = K\n";
  // With both variables set, AWS_PROFILE wins; with both set to "", the name falls back to
  // "default". "only_here" exists in the credentials file alone and still counts as found.
  struct Case {
    std::map<std::string, std::string> env;
    std::string name;
    std::string region;  // "" when the profile has none
    std::string key_id;
    std::string error;  // non-empty: the lookup fails with this text
  } cases[] = {
      {{}, "default", "us-east-1", "", ""},
      {{{"AWS_PROFILE", "dev"}}, "dev", "eu-west-1", "FROM_CREDENTIALS", ""},
      {{{"AWS_DEFAULT_PROFILE", "ops"}}, "ops", "ap-south-1", "", ""},
      {{{"AWS_PROFILE", "dev"}, {"AWS_DEFAULT_PROFILE", "ops"}},
       "dev",
       "eu-west-1",
       "FROM_CREDENTIALS",
       ""},
      {{{"AWS_PROFILE", ""}, {"AWS_DEFAULT_PROFILE", ""}}, "default", "us-east-1", "", ""},
      {{{"AWS_PROFILE", "only_here"}}, "only_here", "", "K", ""},
      {{{"AWS_PROFILE", "ghost"}},
       "ghost",
       "",
       "",
       "the profile \"ghost\" does not exist in " + kConfigPath + " or " + kCredentialsPath},
      {{{"AWS_PROFILE", "qa"}},
       "qa",
       "",
       "",
       "the profile \"qa\" does not exist in " + kConfigPath + " or " + kCredentialsPath +
           "; the config file has a section [qa], but a profile there is "
           "written [profile qa]"},
  };
  // Parsed once for all cases, since the environment of a case only decides which profile is
  // looked up.
  auto files = load({{kConfigPath, config}, {kCredentialsPath, credentials}});
  ASSERT_TRUE(files.ok()) << files.error().message;
  for (const auto& c : cases) {
    std::string name = SelectedProfileName(FakeEnv(c.env));
    EXPECT_EQ(name, c.name);
    auto profile = FindProfile(files.value(), name);
    if (!c.error.empty()) {
      ASSERT_FALSE(profile.ok()) << name;
      EXPECT_EQ(profile.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(profile.ok()) << profile.error().message;
    EXPECT_TRUE(profile.value().found);
    // An absent setting compares as "", which is how the table writes "none".
    EXPECT_EQ(profile.value().Get("region").value_or(""), c.region) << name;
    EXPECT_EQ(profile.value().Get("aws_access_key_id").value_or(""), c.key_id) << name;
  }
}

// Neither file has a [default] section here. The `found` flag tells this empty profile from one
// that exists without settings, and `ProfileCredentials` relies on it to report that there are no
// credentials.
TEST(SelectedProfile, MissingDefaultIsAnEmptyProfile) {
  auto files = load({{kConfigPath, "[profile dev]\nregion = a\n"}});
  ASSERT_TRUE(files.ok());
  auto profile = FindProfile(files.value(), "default");
  ASSERT_TRUE(profile.ok());
  EXPECT_FALSE(profile.value().found);
  EXPECT_TRUE(profile.value().settings.empty());
  // Named by AWS_PROFILE or AWS_DEFAULT_PROFILE, "default" must exist as any other profile.
  auto named = FindProfile(files.value(), "default", /*named=*/true);
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error().message,
            "the profile \"default\" does not exist in " + kConfigPath + " or " + kCredentialsPath);
}

TEST(LoadSharedConfig, MissingFilesAreEmptyOthersFail) {
  struct Case {
    std::map<std::string, std::string> files;
    std::string error;  // "" for success
  } cases[] = {
      {{}, ""},
      {{{kCredentialsPath, "[default]\naws_access_key_id = A\n"}}, ""},
      {{{kConfigPath, kUnreadableFile}}, "cannot read " + kConfigPath + ": Permission denied"},
      {{{kCredentialsPath, kUnreadableFile}},
       "cannot read " + kCredentialsPath + ": Permission denied"},
      {{{kConfigPath, "[default]\nregion\n"}},
       kConfigPath + ":2: expected a setting written as name = value"},
      {{{kConfigPath, "[default]\n"}, {kCredentialsPath, "[default]\n[x\n"}},
       kCredentialsPath + ":2: section header has no closing ']'"},
  };
  for (const auto& c : cases) {
    auto files = load(c.files);
    if (c.error.empty()) {
      EXPECT_TRUE(files.ok()) << files.error().message;
    } else {
      ASSERT_FALSE(files.ok());
      EXPECT_EQ(files.error().message, c.error);
    }
  }
  // AWS_CONFIG_FILE replaces the path under the home. The profile is stored as "x", without the
  // "profile " of its header.
  auto elsewhere =
      load({{"/etc/aws-config", "[profile x]\n"}}, {{"AWS_CONFIG_FILE", "/etc/aws-config"}});
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_EQ(elsewhere.value().paths.config, "/etc/aws-config");
  EXPECT_TRUE(elsewhere.value().config.profiles.count("x"));
}

// The files are read up to their limit, and a larger one is refused with the reader's reason.
TEST(LoadSharedConfig, FilesAreReadUpToTheLimit) {
  // The two lines before the padding take 10 + 11 = 21 bytes, so the text is exactly
  // kMaxSharedFileBytes long. The padding is a single comment line, which leaves the settings as
  // they are. Changing the lines means changing the 21.
  std::string at_limit = "[default]\nregion = a\n" + std::string(kMaxSharedFileBytes - 21, '#');
  auto fine = load({{"/etc/config", at_limit}}, {{"AWS_CONFIG_FILE", "/etc/config"}});
  ASSERT_TRUE(fine.ok()) << fine.error().message;
  EXPECT_EQ(fine.value().config.profiles.at("default").at("region").value, "a");
  // One byte more than the limit is enough to be refused.
  auto huge = load({{"/etc/config", at_limit + "#"}}, {{"AWS_CONFIG_FILE", "/etc/config"}});
  ASSERT_FALSE(huge.ok());
  // Finding the text at position 0 makes this a prefix test, which leaves the wording of the
  // reason to the reader.
  EXPECT_EQ(huge.error().message.rfind("cannot read /etc/config: ", 0), 0u) << huge.error().message;
}

TEST(ReadProfileSettings, ValuesAndRefusals) {
  // The first case alone succeeds, and the checks at the end of the loop are written for its
  // values. Its "Adaptive", "TRUE" and "Required" show that case does not matter. Zero, trailing
  // characters and 99999999999, which is too large for a 32-bit int, share one message. The case
  // with an escape byte expects it back as the visible text \x1b, so that a value from the file
  // cannot drive the terminal.
  struct Case {
    std::string profile_text;
    std::string error;  // "" for success
  } cases[] = {
      {"region = eu-west-1\nendpoint_url = http://e\nca_bundle = /ca.pem\nmax_attempts = 5\n"
       "retry_mode = Adaptive\nuse_fips_endpoint = TRUE\nuse_dualstack_endpoint = false\n"
       "services = local\naccount_id_endpoint_mode = Required\n",
       ""},
      {"max_attempts = 0\n", "profile \"p\": max_attempts must be a positive integer, not \"0\""},
      {"max_attempts = 3x\n", "profile \"p\": max_attempts must be a positive integer, not \"3x\""},
      {"max_attempts = 99999999999\n",
       "profile \"p\": max_attempts must be a positive integer, not \"99999999999\""},
      {"retry_mode = eager\n",
       "profile \"p\": retry_mode must be legacy, standard or adaptive, not \"eager\""},
      {"account_id_endpoint_mode = yes\n",
       "profile \"p\": account_id_endpoint_mode must be preferred, disabled or required, not "
       "\"yes\""},
      {"use_fips_endpoint = yes\n",
       "profile \"p\": use_fips_endpoint must be true or false, not \"yes\""},
      {"ignore_configured_endpoint_urls = 1\n",
       "profile \"p\": ignore_configured_endpoint_urls must be true or false, not \"1\""},
      {"use_dualstack_endpoint = \x1b[2J\n",
       "profile \"p\": use_dualstack_endpoint must be true or false, not \"\\x1b[2J\""},
      {"services = absent\n",
       "profile \"p\": services section \"absent\" does not exist in " + kConfigPath},
  };
  for (const auto& c : cases) {
    // The case's text lands between the profile header and the [services local] section, so it has
    // to end in a newline. With that section always there, "services = local" resolves and
    // "services = absent" does not.
    auto files =
        load({{kConfigPath, "[profile p]\n" + c.profile_text +
                                "[services local]\ndynamodb =\n  endpoint_url = http://d\n"}});
    ASSERT_TRUE(files.ok()) << files.error().message;
    auto profile = FindProfile(files.value(), "p");
    ASSERT_TRUE(profile.ok());
    auto settings = ReadProfileSettings(files.value(), profile.value());
    if (!c.error.empty()) {
      ASSERT_FALSE(settings.ok()) << c.profile_text;
      EXPECT_EQ(settings.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(settings.ok()) << settings.error().message;
    const ProfileSettings& s = settings.value();
    EXPECT_EQ(s.region, "eu-west-1");
    EXPECT_EQ(s.endpoint_url, "http://e");
    EXPECT_EQ(s.ca_bundle, "/ca.pem");
    EXPECT_EQ(s.values.max_attempts, 5);
    EXPECT_EQ(s.values.account_id_endpoint_mode, ClientSettings::AccountIdEndpointMode::kRequired);
    EXPECT_EQ(s.values.use_fips, true);
    EXPECT_EQ(s.values.use_dualstack, false);
    // A setting the profile leaves out stays nullopt, distinct from the explicit false of
    // use_dualstack above.
    EXPECT_EQ(s.values.ignore_configured_endpoints, std::nullopt);
    // The indented line under "dynamodb =" is a sub-setting, so the URL is in `sub` and not in the
    // setting's own value.
    EXPECT_EQ(s.services.at("dynamodb").sub.at("endpoint_url"), "http://d");
  }
}

TEST(ConfiguredEndpoint, Precedence) {
  // The services section has entries for dynamodb and sso_oidc but none for sts, which therefore
  // falls through to the profile's endpoint_url. The service "sso-oidc" has to find the key
  // sso_oidc, so the hyphen is mapped to an underscore.
  const std::string config =
      "[profile p]\nendpoint_url = http://profile\nservices = local\n"
      "[profile ignoring]\nendpoint_url = http://profile\nservices = local\n"
      "ignore_configured_endpoint_urls = true\n"
      "[profile bare]\nregion = us-east-1\n"
      "[services local]\ndynamodb =\n  endpoint_url = http://services-dynamodb\n"
      "sso_oidc =\n  endpoint_url = http://services-oidc\n";
  // A variable for one service leaves the others alone: AWS_ENDPOINT_URL_DYNAMODB does not change
  // sts. Set to "", it counts as unset and the search goes on to the services section. An empty
  // `want` means that no URL is configured, or that ignoring is turned on and even the variables
  // are passed over.
  struct Case {
    std::string profile;
    std::string service;
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {"p", "dynamodb", {}, "http://services-dynamodb"},
      {"p", "sts", {}, "http://profile"},
      {"p", "sso-oidc", {}, "http://services-oidc"},
      {"p", "dynamodb", {{"AWS_ENDPOINT_URL", "http://env"}}, "http://env"},
      {"p",
       "dynamodb",
       {{"AWS_ENDPOINT_URL", "http://env"}, {"AWS_ENDPOINT_URL_DYNAMODB", "http://env-ddb"}},
       "http://env-ddb"},
      {"p", "sts", {{"AWS_ENDPOINT_URL_DYNAMODB", "http://env-ddb"}}, "http://profile"},
      {"p", "sso-oidc", {{"AWS_ENDPOINT_URL_SSO_OIDC", "http://env-oidc"}}, "http://env-oidc"},
      {"p", "dynamodb", {{"AWS_ENDPOINT_URL_DYNAMODB", ""}}, "http://services-dynamodb"},
      {"p",
       "dynamodb",
       {{"AWS_ENDPOINT_URL_DYNAMODB", "http://env-ddb"},
        {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}},
       ""},
      {"ignoring", "dynamodb", {{"AWS_ENDPOINT_URL", "http://env"}}, ""},
      {"ignoring",
       "dynamodb",
       {{"AWS_ENDPOINT_URL", "http://env"}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "false"}},
       "http://env"},
      {"bare", "dynamodb", {}, ""},
      {"bare", "dynamodb", {{"AWS_ENDPOINT_URL", "http://env"}}, "http://env"},
  };
  auto files = load({{kConfigPath, config}});
  ASSERT_TRUE(files.ok()) << files.error().message;
  for (const auto& c : cases) {
    auto profile = FindProfile(files.value(), c.profile);
    ASSERT_TRUE(profile.ok());
    auto settings = ReadProfileSettings(files.value(), profile.value());
    ASSERT_TRUE(settings.ok()) << settings.error().message;
    auto client = ResolveClientSettings(FakeEnv(c.env), settings.value());
    ASSERT_TRUE(client.ok()) << client.error().Text();
    EXPECT_EQ(ConfiguredEndpoint(c.service, settings.value(), FakeEnv(c.env),
                                 client.value().ignore_configured_endpoints),
              c.want)
        << c.profile << " " << c.service;
  }
}

}  // namespace
}  // namespace quillet::aws
