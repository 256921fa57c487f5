#include "aws/credentials/shared_files.h"

#include <gtest/gtest.h>

#include "aws/testing/test_fakes.h"
#include "base/testing/fake_env.h"

namespace quillet::aws {
namespace {

using base::FakeEnv;

// A file's sections in one line: "[profile NAME] key=value sub.key=value ...".
std::string describe(const SharedFile& file) {
  std::string out;
  auto add = [&out](std::string_view group, const std::map<std::string, Section>& sections) {
    for (const auto& [name, section] : sections) {
      out += (out.empty() ? "[" : " [") + std::string(group) + " " + name + "]";
      for (const auto& [key, property] : section) {
        std::string value = property.value;
        for (size_t at; (at = value.find('\n')) != std::string::npos;) value.replace(at, 1, "|");
        if (property.sub.empty()) out += " " + key + "=" + value;
        for (const auto& [sub, sub_value] : property.sub)
          out += " " + key + "." + sub + "=" + sub_value;
      }
    }
  };
  add("profile", file.profiles);
  add("sso-session", file.sso_sessions);
  add("services", file.services);
  return out;
}

constexpr auto kConfig = SharedFileKind::kConfig;
constexpr auto kCredentials = SharedFileKind::kCredentials;

TEST(ParseSharedFile, SectionsSettingsAndComments) {
  struct Case {
    SharedFileKind kind;
    std::string text;
    std::string want;
  } cases[] = {
      {kConfig, "[default]\nregion = us-east-1\n[profile dev]\nregion=eu-west-1\n",
       "[profile default] region=us-east-1 [profile dev] region=eu-west-1"},
      // Whole-line comments; inline ones only after white space; a header may carry one.
      {kConfig,
       "# top\n; top\n[profile a] ; note\nregion = us-east-1 # note\nkey = a#b;c\nother = x ;y\n"
       "  # indented comment\n[profile b]# glued\nk=v\n",
       "[profile a] key=a#b;c other=x region=us-east-1 [profile b] k=v"},
      // Setting names are case-insensitive; values and section names keep their case.
      {kConfig, "[profile Dev]\nRegion = EU-West-1\nAWS_Access_Key_ID = AKID\n",
       "[profile Dev] aws_access_key_id=AKID region=EU-West-1"},
      {kConfig,
       "[services local]\ndynamodb =\n  endpoint_url = http://localhost:8000 # local\n"
       "  Other = 1\nsts =\n\tendpoint_url = http://sts\n[profile a]\nservices = local\n",
       "[profile a] services=local [services local] dynamodb.endpoint_url=http://localhost:8000 "
       "dynamodb.other=1 sts.endpoint_url=http://sts"},
      // A deeper-indented line continues a value; equal indentation starts a new setting.
      {kConfig, "[default]\nk = first\n  second\nj = x\n", "[profile default] j=x k=first|second"},
      {kConfig, "[default]\n  region = a\n  output = json\n",
       "[profile default] output=json region=a"},
      {kConfig, "[profile default]\nregion=a\n[default]\nregion=b\nx=1\n",
       "[profile default] region=a"},
      {kConfig, "[default]\n", "[profile default]"},
      {kConfig, "[default]\r\nregion = a\r\n\r\n", "[profile default] region=a"},
      {kConfig, "[profile a]\nk=1\nj=2\n[profile b]\n[profile a]\nk=3\n",
       "[profile a] j=2 k=3 [profile b]"},
      {kConfig, "[profile   spaced  ]\nregion =\n", "[profile spaced] region="},
      {kConfig, "[dev]\nregion=a\n[profilex]\n[profile x]\n", "[profile x]"},
      {kConfig,
       "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = "
       "eu-west-1\n",
       "[sso-session corp] sso_region=eu-west-1 sso_start_url=https://corp.awsapps.com/start"},
      // In the credentials file a section name is the profile name, prefix or not.
      {kCredentials, "[default]\naws_access_key_id=A\n[profile x]\nk=v\n[dev]\nk=w\n",
       "[profile default] aws_access_key_id=A [profile dev] k=w [profile profile x] k=v"},
      {kCredentials, "", ""},
      // A leading byte-order mark, as Windows editors write it, before the first header.
      {kCredentials, "\xEF\xBB\xBF[default]\r\naws_access_key_id=A\r\n",
       "[profile default] aws_access_key_id=A"},
      {kConfig, "\xEF\xBB\xBF# comment\n[profile a]\nk=v\n", "[profile a] k=v"},
      // A colon separates as '=' does; the first of the two ends the name.
      {kCredentials, "[default]\naws_access_key_id: AKID\nk : a=b\nj = a:b\n",
       "[profile default] aws_access_key_id=AKID j=a:b k=a=b"},
      {kConfig, "[services s]\ndynamodb:\n  endpoint_url: http://h:1\n",
       "[services s] dynamodb.endpoint_url=http://h:1"},
      // A quoted name may hold blanks.
      {kConfig, "[profile \"dev team\"]\nk=v\n[sso-session \"a b\"]\nk=w\n",
       "[profile dev team] k=v [sso-session a b] k=w"},
  };
  for (const auto& c : cases) {
    auto file = ParseSharedFile(c.text, c.kind, "f");
    ASSERT_TRUE(file.ok()) << c.text << "\n" << file.error().message;
    EXPECT_EQ(describe(file.value()), c.want) << c.text;
  }
}

TEST(ParseSharedFile, RemembersSkippedConfigSections) {
  auto file = ParseSharedFile("[dev]\nregion=a\n[profile x]\n", kConfig, "f");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value().skipped_sections, std::vector<std::string>{"dev"});
}

TEST(ParseSharedFile, MalformedLinesNameFileAndLineButNoValue) {
  struct Case {
    std::string text;
    int line;
    std::string what;
  } cases[] = {
      {"aws_secret_access_key = SECRET1\n", 1, "setting appears before any section header"},
      {"[default]\n\n# c\nSECRET2\n", 4, "expected a setting written as name = value"},
      {"[default]\n = SECRET3\n", 2, "setting has no name before '='"},
      {"[default\nk=v\n", 1, "section header has no closing ']'"},
      {"[default] SECRET4\n", 1, "unexpected text after the section header"},
      {"[ ]\n", 1, "section header has no name"},
      {"[default]\nk =\n  SECRET5\n", 3, "expected a sub-setting written as name = value"},
      {"[default]\nk =\n  = SECRET6\n", 3, "sub-setting has no name before '='"},
  };
  for (const auto& c : cases) {
    auto file = ParseSharedFile(c.text, kConfig, "/home/u/.aws/config");
    ASSERT_FALSE(file.ok()) << c.text;
    EXPECT_EQ(file.error().message,
              "/home/u/.aws/config:" + std::to_string(c.line) + ": " + c.what);
    EXPECT_EQ(file.error().message.find("SECRET"), std::string::npos);
  }
}

// What Windows PowerShell 5.1's ">" writes: UTF-16LE with a byte-order mark.
TEST(ParseSharedFile, Utf16IsNamedNotBlamedOnTheSyntax) {
  const std::string text = "[default]\r\naws_access_key_id = A\r\n";
  std::string little = "\xFF\xFE";
  std::string big = "\xFE\xFF";
  std::string no_mark;
  for (char c : text) {
    little += std::string{c, '\0'};
    big += std::string{'\0', c};
    no_mark += std::string{c, '\0'};
  }
  for (const std::string& utf16 : {little, big, no_mark}) {
    auto file = ParseSharedFile(utf16, kCredentials, "/home/u/.aws/credentials");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message, "/home/u/.aws/credentials is UTF-16; save it as UTF-8");
  }
}

TEST(SharedFileLocations, EnvironmentAndHomeDirectory) {
  using base::kPosixPaths;
  using base::kWindowsPaths;
  struct Case {
    base::PathStyle style;
    std::map<std::string, std::string> env;
    std::string config;  // "" means the lookup fails
    std::string credentials;
  } cases[] = {
      {kPosixPaths, {{"HOME", "/h"}}, "/h/.aws/config", "/h/.aws/credentials"},
      {kPosixPaths,
       {{"HOME", "/h"}, {"AWS_CONFIG_FILE", "/etc/c"}, {"AWS_SHARED_CREDENTIALS_FILE", "~/creds"}},
       "/etc/c",
       "/h/creds"},
      {kPosixPaths,
       {{"HOME", "/h"}, {"AWS_CONFIG_FILE", ""}, {"AWS_SHARED_CREDENTIALS_FILE", "~"}},
       "/h/.aws/config",
       "/h"},
      {kPosixPaths,
       {{"HOME", "/h"}, {"AWS_CONFIG_FILE", "~user/c"}, {"AWS_SHARED_CREDENTIALS_FILE", "a~/b"}},
       "~user/c",
       "a~/b"},
      {kPosixPaths,
       {{"USERPROFILE", "/u"}, {"AWS_CONFIG_FILE", "~\\c"}},
       "/u\\c",
       "/u/.aws/credentials"},
      {kPosixPaths, {{"AWS_CONFIG_FILE", "/c"}, {"AWS_SHARED_CREDENTIALS_FILE", "/d"}}, "/c", "/d"},
      // References in the variables expand before "~"; an unset one stays as written.
      {kPosixPaths,
       {{"HOME", "/h"},
        {"D", "/etc/aws"},
        {"AWS_CONFIG_FILE", "$D/c${D}"},
        {"AWS_SHARED_CREDENTIALS_FILE", "$NOPE/x${NOPE}$"}},
       "/etc/aws/c/etc/aws",
       "$NOPE/x${NOPE}$"},
      {kPosixPaths,
       {{"HOME", "/h"},
        {"T", "~"},
        {"AWS_CONFIG_FILE", "$HOME/alt/c"},
        {"AWS_SHARED_CREDENTIALS_FILE", "$T/alt/d"}},
       "/h/alt/c",
       "/h/alt/d"},
      {kPosixPaths, {{"AWS_CONFIG_FILE", "/c"}}, "", ""},
      {kPosixPaths, {}, "", ""},
      // Windows: USERPROFILE whatever HOME says, and one separator throughout.
      {kWindowsPaths,
       {{"HOME", "H:\\"}, {"USERPROFILE", "C:\\Users\\u"}},
       "C:\\Users\\u\\.aws\\config",
       "C:\\Users\\u\\.aws\\credentials"},
      {kWindowsPaths,
       {{"USERPROFILE", "H:\\"}, {"AWS_CONFIG_FILE", "~/cfg/c"}},
       "H:\\cfg\\c",
       "H:\\.aws\\credentials"},
      {kWindowsPaths,
       {{"HOME", "H:\\"}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\p"}},
       "D:\\p\\.aws\\config",
       "D:\\p\\.aws\\credentials"},
      {kWindowsPaths,
       {{"USERPROFILE", "C:\\Users\\u"},
        {"AWS_CONFIG_FILE", "C:/etc/c"},
        {"AWS_SHARED_CREDENTIALS_FILE", "~"}},
       "C:/etc/c",
       "C:\\Users\\u"},
      {kWindowsPaths, {{"HOME", "H:\\"}}, "", ""},
  };
  for (const auto& c : cases) {
    auto paths = SharedFileLocations(FakeEnv(c.env), c.style);
    if (c.config.empty()) {
      ASSERT_FALSE(paths.ok());
      bool no_config_file = c.env.count("AWS_CONFIG_FILE") == 0;
      EXPECT_EQ(paths.error().message, "cannot expand ~ in ~/.aws/" +
                                           std::string(no_config_file ? "config" : "credentials") +
                                           ": HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
      continue;
    }
    ASSERT_TRUE(paths.ok()) << paths.error().message;
    EXPECT_EQ(paths.value().config, c.config);
    EXPECT_EQ(paths.value().credentials, c.credentials);
  }
}

TEST(SharedFileLocations, AHomeThatCannotBeFoundNamesTheVariable) {
  auto paths = SharedFileLocations(
      FakeEnv({{"AWS_CONFIG_FILE", "~/c"}, {"AWS_SHARED_CREDENTIALS_FILE", "/d"}}),
      base::kPosixPaths);
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error().message,
            "AWS_CONFIG_FILE: cannot expand ~ in ~/c: HOMEDRIVE, HOMEPATH, or USERPROFILE are "
            "blank");
}

TEST(AwsHomeFile, UnderTheAwsHomeWithTheSystemsSeparator) {
  auto posix = AwsHomeFile(".aws/login/cache/x.json", FakeEnv({{"HOME", "/h"}}), base::kPosixPaths);
  ASSERT_TRUE(posix.ok());
  EXPECT_EQ(posix.value(), "/h/.aws/login/cache/x.json");
  auto windows = AwsHomeFile(".aws/login/cache/x.json",
                             FakeEnv({{"HOME", "H:\\"}, {"USERPROFILE", "C:\\Users\\u"}}),
                             base::kWindowsPaths);
  ASSERT_TRUE(windows.ok());
  EXPECT_EQ(windows.value(), "C:\\Users\\u\\.aws\\login\\cache\\x.json");
  auto none = AwsHomeFile(".aws/x", FakeEnv({{"HOME", "H:\\"}}), base::kWindowsPaths);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
}

}  // namespace
}  // namespace quillet::aws
