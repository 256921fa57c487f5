/*
 * Checks which environment variables supply the home directory, by running both lookups over
 * tables of fake variable sets. HOME comes first, then USERPROFILE, then HOMEDRIVE joined to
 * HOMEPATH, except that Windows rules leave HOME out. A lookup that finds nothing must fail with
 * the same message in both functions.
 */
#include "base/env.h"

#include <gtest/gtest.h>

#include "base/testing/fake_env.h"

#include <map>

namespace quillet::base {
namespace {

// A blank variable counts as unset, so an empty HOME falls through to USERPROFILE. HOMEDRIVE needs
// its partner: "D:" with a blank HOMEPATH fails.
TEST(HomeDirectory, FirstNonEmptySource) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;  // "" means the lookup fails
  } cases[] = {
      {{{"HOME", "/home/a"}, {"USERPROFILE", "C:\\u"}}, "/home/a"},
      {{{"HOME", ""}, {"USERPROFILE", "C:\\u"}}, "C:\\u"},
      {{{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\p"}}, "D:\\p"},
      {{{"HOME", ""}, {"USERPROFILE", ""}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", ""}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    auto home = HomeDirectory(FakeEnv(c.env));
    if (c.want.empty()) {
      ASSERT_FALSE(home.ok());
      EXPECT_EQ(home.error().message(), "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
    } else {
      ASSERT_TRUE(home.ok());
      EXPECT_EQ(home.value(), c.want);
    }
  }
}

TEST(AwsHomeDirectory, WindowsRulesIgnoreHome) {
  struct Case {
    PathStyle style;
    std::map<std::string, std::string> env;
    std::string want;  // "" means the lookup fails
  } cases[] = {
      {kWindowsPaths, {{"HOME", "H:\\"}, {"USERPROFILE", "C:\\Users\\op"}}, "C:\\Users\\op"},
      {kWindowsPaths, {{"HOME", "H:\\"}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\p"}}, "D:\\p"},
      {kWindowsPaths, {{"HOME", "H:\\"}, {"USERPROFILE", ""}}, ""},
      {kWindowsPaths, {{"HOME", "H:\\"}, {"HOMEDRIVE", "D:"}}, ""},
      {kPosixPaths, {{"HOME", "/home/op"}, {"USERPROFILE", "C:\\u"}}, "/home/op"},
      {kPosixPaths, {{"USERPROFILE", "C:\\u"}}, "C:\\u"},
      {kPosixPaths, {}, ""},
  };
  for (const auto& c : cases) {
    auto home = AwsHomeDirectory(FakeEnv(c.env), c.style);
    if (c.want.empty()) {
      ASSERT_FALSE(home.ok());
      EXPECT_EQ(home.error().message(), "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
    } else {
      ASSERT_TRUE(home.ok()) << home.error().message();
      EXPECT_EQ(home.value(), c.want);
    }
  }
}

}  // namespace
}  // namespace quillet::base
