#include "cli/suggest.h"

#include <gtest/gtest.h>

#include "cli/testing/test_tree.h"

namespace quillet::cli {
namespace {

TEST(EditDistance, CountsCharacterEdits) {
  struct Case {
    std::string a, b;
    std::size_t want;
  } cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"", "ab", 2},
      {"contact", "contacts", 1},
      {"hlep", "help", 2},
      {"kitten", "sitting", 3},
      {"caf\xc3\xa9", "cafe", 1},  // one character, two bytes
      {"\xff", "\xfe", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

TEST(SuggestionText, CloseNamesAndPrefixesInHeldOrder) {
  Program program = TestProgram();
  Command& root = *program.root;
  AddTestCommand(root, "help [command]", "Help about any command");
  AddTestCommand(root, "rename", "Rename");
  struct Case {
    std::string word, want;
  } cases[] = {
      {"rn", "\n\nDid you mean this?\n\trun\n"},
      {"RUNS", "\n\nDid you mean this?\n\trun\n"},         // lower-cased
      {"r", "\n\nDid you mean this?\n\trun\n\trename\n"},  // prefix, held order
      {"ZETA", "\n\nDid you mean this?\n\tzeta-long-name\n"},
      {"hlep", ""},   // the help command is never suggested
      {"secre", ""},  // nor a hidden one
      {"grou", ""},   // nor one that would not be listed
      {"emptyy", "\n\nDid you mean this?\n\tempty\n"},
      {"xyz", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SuggestionText(root, c.word), c.want) << c.word;
}

}  // namespace
}  // namespace quillet::cli
