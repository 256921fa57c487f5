#include "cli/select.h"

#include <gtest/gtest.h>

#include "cli/testing/test_tree.h"

namespace quillet::cli {
namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += "[" + w + "]";
  return out;
}

TEST(Select, FollowsSubcommandNamesAmongNonOptionWords) {
  struct Row {
    std::vector<std::string> words;
    std::string path, rest;  // or path "error" and rest the message
  } rows[] = {
      {{}, "app", ""},
      {{"run"}, "app run", ""},
      {{"run", "fast", "x"}, "app run fast", "[x]"},
      {{"-v", "run"}, "app run", "[-v]"},  // boolean letter keeps the next word
      {{"--verbose", "run"}, "app run", "[--verbose]"},
      {{"--config", "x", "run", "-j", "2"}, "app run", "[--config][x][-j][2]"},
      {{"--config=x", "run"}, "app run", "[--config=x]"},
      {{"--config", "run"}, "app", "[--config][run]"},  // the value swallows the name
      {{"--help", "run"}, "app", "[--help][run]"},      // help is not yet known
      {{"-h", "run"}, "app", "[-h][run]"},
      {{"--nosuch", "run"}, "app", "[--nosuch][run]"},  // unknown options take a value
      {{"-vx", "run"}, "app run", "[-vx]"},             // longer letter words skip alone
      {{"", "run"}, "app run", "[]"},
      {{"--", "run"}, "app", "[--][run]"},
      {{"run", "--", "fast"}, "app run", "[--][fast]"},
      {{"--config", "run", "run"}, "app run", "[--config][run]"},  // first occurrence removed
      {{"run", "--dry-run", "fast"}, "app run fast", "[--dry-run]"},
      {{"run", "-j", "fast"}, "app run", "[-j][fast]"},
      {{"group", "x"}, "app group", "[x]"},  // below the root leftovers are words
      {{"Run"},
       "error",
       R"(unknown command "Run" for "app")"
       "\n\nDid you mean this?\n\trun\n"},
      {{"ru"},
       "error",
       R"(unknown command "ru" for "app")"
       "\n\nDid you mean this?\n\trun\n"},
      {{"nothing-like-it"}, "error", R"(unknown command "nothing-like-it" for "app")"},
  };
  for (const Row& row : rows) {
    Program program = TestProgram();
    auto got = Select(*program.root, row.words);
    if (row.path == "error") {
      ASSERT_FALSE(got.ok()) << joined(row.words);
      EXPECT_EQ(got.error().message(), row.rest);
    } else {
      ASSERT_TRUE(got.ok()) << joined(row.words) << ": " << got.error().message();
      EXPECT_EQ(CommandPath(*got.value().command), row.path) << joined(row.words);
      EXPECT_EQ(joined(got.value().words), row.rest) << joined(row.words);
    }
  }
}

TEST(Select, AliasesSelectToo) {
  Program program = TestProgram();
  AddTestCommand(*program.root, "long", "").aliases = {"l"};
  auto got = Select(*program.root, {"l", "x"});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(CommandPath(*got.value().command), "app long");
  EXPECT_EQ(joined(got.value().words), "[x]");
}

TEST(Select, RootWithoutSubcommandsTakesWords) {
  Command root;
  root.use = "solo";
  auto got = Select(root, {"a", "b"});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(joined(got.value().words), "[a][b]");
}

}  // namespace
}  // namespace quillet::cli
