#include "cli/completion_scripts.h"

#include <gtest/gtest.h>

#include "cli/testing/test_tree.h"

namespace quillet::cli {
namespace {

bool holds(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// What the shells do with the scripts is checked end to end in real shells; here, that each
// script is made for the root's name and asks the request command of the chosen kind.
TEST(CompletionScript, NamesTheProgramAndTheRequest) {
  Program program = TestProgram();
  program.root->use = "my-app";
  struct Row {
    std::string_view shell;
    std::string_view registration;
  } rows[] = {
      {"bash", "complete -F __my_app_complete my-app\n"},
      {"zsh", "compdef _my_app my-app\n"},
      {"fish", "complete -c my-app -f -a '(__my_app_complete)'\n"},
      {"powershell", "Register-ArgumentCompleter -Native -CommandName 'my-app' "},
  };
  for (const Row& row : rows) {
    std::string with = CompletionScript(*program.root, row.shell, true);
    std::string without = CompletionScript(*program.root, row.shell, false);
    EXPECT_TRUE(holds(with, row.registration)) << row.shell;
    EXPECT_TRUE(holds(with, "my-app __complete ") || holds(with, "'my-app' '__complete' "))
        << row.shell;
    EXPECT_FALSE(holds(with, "__completeNoDesc")) << row.shell;
    EXPECT_TRUE(holds(without, "my-app __completeNoDesc ") ||
                holds(without, "'my-app' '__completeNoDesc' "))
        << row.shell;
    for (std::string_view marker : {"@NAME@", "@FUNC@", "@REQUEST@", "@EXCHANGE@"}) {
      EXPECT_FALSE(holds(with, marker)) << row.shell << ": " << marker;
    }
  }
  EXPECT_EQ(CompletionScript(*program.root, "zsh", true).rfind("#compdef my-app\n", 0), 0u);
  EXPECT_EQ(CompletionScript(*program.root, "tcsh", true), "");
}

}  // namespace
}  // namespace quillet::cli
