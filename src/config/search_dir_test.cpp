#include "config/search_dir.h"

#include <gtest/gtest.h>

#include "base/fake_env.h"

#include <filesystem>
#include <map>

namespace quillet::config {
namespace {

using base::FakeEnv;

TEST(NormaliseSearchDir, HomePrefixEnvironmentAndCleaning) {
  struct Case {
    std::string dir;
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      // The loader's home is HOMEDRIVE+HOMEPATH, else USERPROFILE; HOME itself is not used.
      {"$HOME/x", {{"HOME", "/h"}, {"USERPROFILE", "/p"}}, "/p/x"},
      {"$HOME/x", {{"HOMEDRIVE", "/d"}, {"HOMEPATH", "/hp"}, {"USERPROFILE", "/p"}}, "/d/hp/x"},
      {"$HOME", {{"USERPROFILE", "/p/"}}, "/p"},
      {"$HOME/x", {{"HOME", "/h"}}, "/x"},
      // Not the "$HOME" prefix: an ordinary reference.
      {"$HOMEX/y", {{"HOMEX", "/hx"}, {"USERPROFILE", "/p"}}, "/hx/y"},
      {"${VAR}/conf", {{"VAR", "/v"}}, "/v/conf"},
      {"/a/$UNSET/b", {}, "/a/b"},
      {"/a/${UNSET}b", {}, "/a/b"},
      {"/srv/$A$B", {{"A", "x"}, {"B", "y"}}, "/srv/xy"},
      {"/a//b/./c/../d/", {}, "/a/b/d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseSearchDir(c.dir, FakeEnv(c.env)), c.want) << c.dir;
  }
}

TEST(NormaliseSearchDir, RelativeDirectoryJoinsTheWorkingDirectory) {
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(NormaliseSearchDir("rel/./x/", FakeEnv({})), cwd + "/rel/x");
  EXPECT_EQ(NormaliseSearchDir("$UNSET", FakeEnv({})), cwd);
}

TEST(ExpandEnv, DollarsThatAreNoReference) {
  auto env = FakeEnv({{"V", "v"}});
  struct Case {
    std::string text, want;
  } cases[] = {
      {"$", "$"}, {"cost$", "cost$"}, {"a$-b", "a$-b"}, {"${V", "${V"}, {"${V}$V", "vv"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnv(c.text, env), c.want) << c.text;
}

TEST(CleanPath, Lexical) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"a//b/./c/../d/", "a/b/d"}, {"/", "/"},      {"//", "/"}, {"/..", "/"},
      {"../a/..", ".."},           {"a/..", "."},   {"", "."},   {"/a/b/", "/a/b"},
      {"../../x", "../../x"},      {"./a/./", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace quillet::config
