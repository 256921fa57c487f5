#include "config/loader.h"

#include <gtest/gtest.h>

#include "base/fake_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "config/formats.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillet-config-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const std::string& path() const { return path_; }

  // Creates a file with content, or a directory when content is nullopt.
  void Add(const std::string& name, const std::optional<std::string>& content) const {
    if (!content) {
      fs::create_directory(path_ + "/" + name);
      return;
    }
    std::ofstream(path_ + "/" + name, std::ios::binary) << *content;
  }

 private:
  std::string path_;
};

using base::FakeEnv;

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
    TempDir home;
    for (const auto& [name, content] : c.files) home.Add(name, content);
    auto loaded = LoadConfig({.search_dir = home.path(), .name = ".quillet"}, FakeEnv({}));
    if (c.want.empty()) {
      EXPECT_FALSE(loaded.ok());
    } else {
      ASSERT_TRUE(loaded.ok()) << loaded.error().message();
      EXPECT_EQ(loaded.value(), home.path() + "/" + c.want);
    }
  }
}

TEST(LoadConfig, NormalisesTheSearchDirectoryBeforeSearching) {
  TempDir home;
  home.Add("sub", kDirectory);
  home.Add(".quillet.yml", "a: 1\n");
  auto loaded = LoadConfig({.search_dir = "${CONF}//sub/../", .name = ".quillet"},
                           FakeEnv({{"CONF", home.path()}}));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded.value(), home.path() + "/.quillet.yml");
}

TEST(LoadConfig, NamedFiles) {
  TempDir dir;
  dir.Add("good.json", "{}");
  dir.Add("good.YAML", "a: 1\n");
  dir.Add("bad.toml", "a = \n");
  dir.Add("plain", "{}");
  dir.Add("trailing.", "{}");
  dir.Add("dir.json", kDirectory);
  dir.Add("a.json", kDirectory);
  dir.Add("a.json/config", "{}");
  dir.Add(".quillet.json", "{}");
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"good.json", true},  {"good.YAML", false}, {"bad.toml", false},      {"plain", false},
      {"trailing.", false}, {"dir.json", false},  {"a.json/config", false}, {"missing.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.path() + "/" + c.name;
    // The search directory holds a valid file, but a named file is never searched for.
    auto loaded = LoadConfig({.file = path, .search_dir = dir.path(), .name = ".quillet"});
    EXPECT_EQ(loaded.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(loaded.value(), path);
    }
  }
}

TEST(LoadConfig, RelativeNamedPathIsReturnedUnchanged) {
  TempDir dir;
  dir.Add("conf.hcl", "a = 1\n");
  std::string relative = fs::relative(dir.path() + "/conf.hcl").string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  auto loaded = LoadConfig({.file = relative});
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded.value(), relative);
}

TEST(LoadConfig, RefusesOversizedFiles) {
  TempDir dir;
  dir.Add("big.ini", std::string(kMaxDocumentBytes + 1, '\n'));
  EXPECT_FALSE(LoadConfig({.file = dir.path() + "/big.ini"}).ok());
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
