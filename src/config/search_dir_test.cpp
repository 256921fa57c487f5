#include "config/search_dir.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/testing/fake_env.h"
#include "base/testing/memory_system.h"

#include <map>

namespace quillet::config {
namespace {

using base::FakeEnv;

// What NormaliseSearchDir makes of `dir` in a system holding only `env`.
std::string normalise(const std::string& dir, std::map<std::string, std::string> env) {
  base::MemorySystem system;
  system.env = std::move(env);
  return NormaliseSearchDir(system, dir);
}

struct NormaliseCase {
  std::string dir;
  std::map<std::string, std::string> env;
  std::string want;
};

#ifdef _WIN32
TEST(NormaliseSearchDir, HomePrefixEnvironmentAndCleaning) {
  NormaliseCase cases[] = {
      {"$HOME\\x",
       {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\ana"}, {"USERPROFILE", "D:\\p"}},
       "C:\\Users\\ana\\x"},
      {"$HOME\\x", {{"USERPROFILE", "C:\\Users\\ana"}}, "C:\\Users\\ana\\x"},
      // The loader's home replaces the prefix, then references in the whole path expand.
      {"$HOME\\$B",
       {{"USERPROFILE", "C:\\Users\\$A"}, {"A", "ana"}, {"B", "x"}},
       "C:\\Users\\ana\\x"},
      {"$HOME", {{"USERPROFILE", "C:\\p\\"}}, "C:\\p"},
      // Only "$HOME" and a backslash is the prefix; "$HOME/" is an ordinary reference.
      {"$HOME/x", {{"HOME", "C:\\h"}, {"USERPROFILE", "D:\\p"}}, "C:\\h\\x"},
      {"${VAR}/conf", {{"VAR", "C:\\v"}}, "C:\\v\\conf"},
      {"C:/a//b/./c/../d/", {}, "C:\\a\\b\\d"},
      {"\\\\srv\\share\\$A", {{"A", "x"}}, "\\\\srv\\share\\x"},
  };
  for (const NormaliseCase& c : cases) {
    EXPECT_EQ(normalise(c.dir, c.env), c.want) << c.dir;
  }
}
#else
TEST(NormaliseSearchDir, HomePrefixEnvironmentAndCleaning) {
  NormaliseCase cases[] = {
      // The loader's home is HOMEDRIVE+HOMEPATH, else USERPROFILE; HOME itself is not used.
      {"$HOME/x", {{"HOME", "/h"}, {"USERPROFILE", "/p"}}, "/p/x"},
      {"$HOME/x", {{"HOMEDRIVE", "/d"}, {"HOMEPATH", "/hp"}, {"USERPROFILE", "/p"}}, "/d/hp/x"},
      {"$HOME", {{"USERPROFILE", "/p/"}}, "/p"},
      {"$HOME/x", {{"HOME", "/h"}}, "/x"},
      // The loader's home replaces the prefix, then references in the whole path expand.
      {"$HOME/$B", {{"USERPROFILE", "/home/$A"}, {"A", "ana"}, {"B", "x"}}, "/home/ana/x"},
      {"$HOME", {{"USERPROFILE", "/home/${A}"}, {"A", "ana"}}, "/home/ana"},
      // Not the "$HOME" prefix: an ordinary reference.
      {"$HOMEX/y", {{"HOMEX", "/hx"}, {"USERPROFILE", "/p"}}, "/hx/y"},
      {"${VAR}/conf", {{"VAR", "/v"}}, "/v/conf"},
      {"/a/$UNSET/b", {}, "/a/b"},
      {"/a/${UNSET}b", {}, "/a/b"},
      {"/srv/$A$B", {{"A", "x"}, {"B", "y"}}, "/srv/xy"},
      {"/a//b/./c/../d/", {}, "/a/b/d"},
  };
  for (const NormaliseCase& c : cases) {
    EXPECT_EQ(normalise(c.dir, c.env), c.want) << c.dir;
  }
}
#endif

TEST(NormaliseSearchDir, RelativeDirectoryJoinsTheWorkingDirectory) {
  const std::string sep(1, base::kNativePaths.separator);
  base::MemorySystem system;
  system.working_directory = base::kNativePaths.separator == '\\' ? "C:\\work" : "/work";
  const std::string& cwd = system.working_directory;
  EXPECT_EQ(NormaliseSearchDir(system, "rel/./x/"), cwd + sep + "rel" + sep + "x");
  EXPECT_EQ(NormaliseSearchDir(system, "$UNSET"), cwd);
#ifdef _WIN32
  // Rooted without a drive: the root of the working directory's drive.
  EXPECT_EQ(NormaliseSearchDir(system, "\\etc/q"), "C:\\etc\\q");
#endif
  // Without a working directory a relative path stays relative, cleaned.
  system.working_directory.clear();
  EXPECT_EQ(NormaliseSearchDir(system, "rel/./x/"), "rel" + sep + "x");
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

}  // namespace
}  // namespace quillet::config
