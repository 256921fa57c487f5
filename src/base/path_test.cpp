/*
 * Runs the path rules over tables for both styles. The style is passed explicitly, so the Windows
 * rows are checked on POSIX systems too, and the reverse. Table checks print the input path on
 * failure, which identifies the row, and carry on with the rest.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::base {
namespace {

// Going up from the root stays there, so "/.." is "/", while a relative path keeps the ".."
// elements it cannot cancel.
TEST(CleanPath, PosixRules) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"a//b/./c/../d/", "a/b/d"}, {"/", "/"},      {"//", "/"},      {"/..", "/"},
      {"../a/..", ".."},           {"a/..", "."},   {"", "."},        {"/a/b/", "/a/b"},
      {"../../x", "../../x"},      {"./a/./", "a"}, {"a\\b", "a\\b"},  // "\" is a name byte
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.path, kPosixPaths), c.want) << c.path;
}

// "C:a\.." must become "C:." and not "C:\", since no separator follows the volume and the path is
// relative to that drive's directory. "//host/share/" keeps its final separator because that is
// the root after the volume.
TEST(CleanPath, WindowsRules) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"C:/Users/ana/./.aws/../x", "C:\\Users\\ana\\x"},
      {"C:\\", "C:\\"},
      {"C:\\..\\a", "C:\\a"},
      {"C:", "C:."},
      {"C:a\\..", "C:."},
      {"c:a\\b\\", "c:a\\b"},
      {"\\\\host\\share\\a\\..\\b", "\\\\host\\share\\b"},
      {"//host/share/", "\\\\host\\share\\"},
      {"\\a/b\\\\c", "\\a\\b\\c"},
      {"..\\x/y", "..\\x\\y"},
      {"", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.path, kWindowsPaths), c.want) << c.path;
}

// "\Users\conf" begins with a separator but names no drive, so it is not absolute on Windows.
// "\\host" lacks a share and has no volume. The 12 for "\\host\share" is 2 + 4 + 1 + 5 characters.
TEST(PathRules, AbsoluteVolumesAndBaseNames) {
  struct Case {
    std::string path;
    PathStyle style;
    bool absolute;
    std::size_t volume;
    std::string base;
  } cases[] = {
      {"/home/ana/.quillet.yaml", kPosixPaths, true, 0, ".quillet.yaml"},
      {"C:/x", kPosixPaths, false, 0, "x"},
      {"rel/a.b.json", kPosixPaths, false, 0, "a.b.json"},
      {"C:\\Users\\ana\\.quillet.toml", kWindowsPaths, true, 2, ".quillet.toml"},
      {"C:/Users/ana/conf.ini", kWindowsPaths, true, 2, "conf.ini"},
      {"C:conf.ini", kWindowsPaths, false, 2, "conf.ini"},
      {"\\Users\\conf", kWindowsPaths, false, 0, "conf"},
      {"\\\\host\\share", kWindowsPaths, true, 12, ""},
      {"\\\\host\\share\\d\\c.env", kWindowsPaths, true, 12, "c.env"},
      {"\\\\host", kWindowsPaths, false, 0, "host"},
      {"dir\\", kWindowsPaths, false, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path, c.style), c.absolute) << c.path;
    EXPECT_EQ(VolumeNameLength(c.path, c.style), c.volume) << c.path;
    EXPECT_EQ(BaseName(c.path, c.style), c.base) << c.path;
  }
}

// Parts are joined without cleaning or expansion, so "~" stays as written, and a single part gains
// no separator.
TEST(JoinPath, PutsTheSystemsSeparatorBetweenParts) {
  EXPECT_EQ(JoinPath({"~", ".aws", "config"}, kPosixPaths), "~/.aws/config");
  EXPECT_EQ(JoinPath({"C:\\Users\\ana", ".aws", "sso"}, kWindowsPaths),
            "C:\\Users\\ana\\.aws\\sso");
  EXPECT_EQ(JoinPath({"only"}, kWindowsPaths), "only");
}

}  // namespace
}  // namespace quillet::base
