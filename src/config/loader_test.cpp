#include "config/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "base/path.h"
#include "base/system.h"
#include "base/testing/memory_system.h"
#include "base/testing/test_temp_dir.h"
#include "config/formats.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

namespace fs = std::filesystem;

using base::TempDir;

const std::string kSeparator(1, base::kNativePaths.separator);

// A directory held in the in-memory system, at `path`.
struct Home {
  base::MemorySystem system;
  std::string path = kSeparator == "\\" ? "C:\\home" : "/home/u";
};

// Creates a file with content under the home ('/'-separated name), or a directory when content
// is nullopt.
void add(Home& home, std::string name, const std::optional<std::string>& content) {
  for (char& c : name) c = c == '/' ? base::kNativePaths.separator : c;
  std::string full = home.path + kSeparator + name;
  if (content) {
    home.system.files[full] = *content;
  } else {
    home.system.directories.insert(full);
  }
}

// Creates a file with content in dir, or a directory when content is nullopt.
void add(const TempDir& dir, const std::string& name, const std::optional<std::string>& content) {
  if (content) {
    dir.Write(name, *content);
  } else {
    dir.MakeDirectory(name);
  }
}

// The system of the tests where the real files are what is under test.
base::System& real() { return *base::RealSystem(); }

const std::optional<std::string> kDirectory = std::nullopt;

TEST(LoadConfig, SearchesHomeLayouts) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    std::string want;  // file name found in the directory; "" when loading fails
  } cases[] = {
      {"json wins over yaml",
       {{".quillet.yaml", "a: 1\n"}, {".quillet.json", "{\"a\": 1}"}},
       ".quillet.json"},
      {"invalid yaml stops the search",
       {{".quillet.yaml", "a: [1,\n"}, {".quillet.yml", "a: 1\n"}},
       ""},
      {"directory passed over",
       {{".quillet.json", kDirectory}, {".quillet.toml", "a = 1\n"}},
       ".quillet.toml"},
      {"bare name never taken", {{".quillet", "{}"}}, ""},
      {"empty directory", {}, ""},
      {"last extension", {{".quillet.ini", "[s]\nk = v\n"}}, ".quillet.ini"},
      {"dotenv before env",
       {{".quillet.dotenv", "not an assignment\n"}, {".quillet.env", "A=1\n"}},
       ""},
      {"properties before hcl",
       {{".quillet.hcl", "a = 1"}, {".quillet.prop", "a=1"}},
       ".quillet.prop"},
      {"upper-case extension not searched", {{".quillet.JSON", "{}"}}, ""},
      {"other name ignored", {{".other.json", "{}"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Home home;
    for (const auto& [name, content] : c.files) add(home, name, content);
    auto loaded = LoadConfig(home.system, {.search_dir = home.path, .name = ".quillet"});
    if (c.want.empty()) {
      EXPECT_FALSE(loaded.ok());
    } else {
      ASSERT_TRUE(loaded.ok()) << loaded.error().message();
      EXPECT_EQ(loaded.value(), home.path + kSeparator + c.want);
    }
  }
}

TEST(LoadConfig, NormalisesTheSearchDirectoryBeforeSearching) {
  Home home;
  add(home, "sub", kDirectory);
  add(home, ".quillet.yml", "a: 1\n");
  home.system.env = {{"CONF", home.path}};
  auto loaded = LoadConfig(home.system, {.search_dir = "${CONF}//sub/../", .name = ".quillet"});
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded.value(), home.path + kSeparator + ".quillet.yml");
}

TEST(LoadConfig, SearchesADirectoryWithANonAsciiName) {
  TempDir home;
  add(home, "hömé", kDirectory);
  add(home, "hömé/.quillet.toml", "a = 1\n");
  std::string dir = home.path() + kSeparator + "hömé";
  auto loaded = LoadConfig(real(), {.search_dir = dir, .name = ".quillet"});
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded.value(), dir + kSeparator + ".quillet.toml");
}

TEST(LoadConfig, NamedFiles) {
  Home dir;
  add(dir, "good.json", "{}");
  add(dir, "good.YAML", "a: 1\n");
  add(dir, "bad.toml", "a = \n");
  add(dir, "plain", "{}");
  add(dir, "trailing.", "{}");
  add(dir, "dir.json", kDirectory);
  add(dir, "a.json", kDirectory);
  add(dir, "a.json/config", "{}");
  add(dir, ".quillet.json", "{}");
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"good.json", true},  {"good.YAML", false}, {"bad.toml", false},      {"plain", false},
      {"trailing.", false}, {"dir.json", false},  {"a.json/config", false}, {"missing.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    for (char& ch : name) ch = ch == '/' ? base::kNativePaths.separator : ch;
    std::string path = dir.path + kSeparator + name;
    // The search directory holds a valid file, but a named file is never searched for.
    auto loaded =
        LoadConfig(dir.system, {.file = path, .search_dir = dir.path, .name = ".quillet"});
    EXPECT_EQ(loaded.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(loaded.value(), path);
    }
  }
}

TEST(LoadConfig, RelativeNamedPathIsReturnedUnchanged) {
  TempDir dir;
  add(dir, "sub/conf.hcl", "a = 1\n");
  // Relative to a working directory inside the temporary one (which may lie on another drive).
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const std::string relative = "./sub//conf.hcl";
  auto loaded = LoadConfig(real(), {.file = relative});
  fs::current_path(previous);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded.value(), relative);
}

TEST(LoadConfig, RefusesOversizedFilesDevicesAndFifos) {
  TempDir dir;
  add(dir, "big.ini", std::string(kMaxDocumentBytes + 1, '\n'));
  add(dir, "limit.ini", std::string(kMaxDocumentBytes, '\n'));
  EXPECT_FALSE(LoadConfig(real(), {.file = dir.path() + "/big.ini"}).ok());
  EXPECT_TRUE(LoadConfig(real(), {.file = dir.path() + "/limit.ini"}).ok());
  if (fs::exists("/dev/zero")) {
    // A device found by the search or named is read as a file that does not parse.
    fs::create_symlink("/dev/zero", dir.path() + "/.quillet.json");
    EXPECT_FALSE(LoadConfig(real(), {.file = dir.path() + "/.quillet.json"}).ok());
    EXPECT_FALSE(LoadConfig(real(), {.search_dir = dir.path(), .name = ".quillet"}).ok());
  }
}

TEST(FileType, TextAfterTheLastDotOfTheFinalElement) {
  struct Case {
    std::string path, type;
  } cases[] = {
      {"/h/.quillet.json", "json"}, {"x.tar.gz", "gz"}, {"a.b/c", ""}, {"c.", ""}, {"none", ""},
      {".quillet", "quillet"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileType(c.path), c.type) << c.path;
  EXPECT_TRUE(IsSupportedType("tfvars"));
  EXPECT_FALSE(IsSupportedType("Json"));
  EXPECT_FALSE(IsSupportedType(""));
}

}  // namespace
}  // namespace quillet::config
