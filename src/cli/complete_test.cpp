#include "cli/complete.h"

#include <gtest/gtest.h>

#include "cli/builtins.h"
#include "cli/testing/test_tree.h"

namespace quillet::cli {
namespace {

using Words = std::vector<std::string>;

// The shared test tree with the built-ins, a file-valued `config` and a list option on run.
Program completionProgram() {
  Program program = TestProgram();
  program.root->inherited_options[0].file_value = true;
  FindSubcommand(*program.root, "run")
      ->local_options.push_back(TextListOption("tag", 'T', "tags\tto add\nsecond line"));
  AddHelpCommand(program);
  AddCompletionCommands(program);
  AddCompletionRequestCommand(program, true);
  return program;
}

Words words(const Completion& completion) {
  Words out;
  for (const Candidate& c : completion.candidates) out.push_back(c.word);
  return out;
}

TEST(Complete, CandidatesAndDirective) {
  const Words root_names = {"completion", "empty", "help", "run", "zeta-long-name"};
  const Words run_options = {"--config", "--dry-run", "--help", "-h",
                             "--jobs",   "-j",        "--tag",  "-T"};
  struct Row {
    Words args;
    Words want;
    int directive;
  } rows[] = {
      // Subcommand names: hidden ones, the request command and those without anything
      // to run (group) are left out.
      {{}, root_names, kNoFileCompletion},
      {{""}, root_names, kNoFileCompletion},
      {{"r"}, {"run"}, kNoFileCompletion},
      {{"run"}, {"run"}, kNoFileCompletion},
      {{"x"}, {}, kNoFileCompletion},
      {{"run", ""}, {"fast"}, kNoFileCompletion},
      {{"completion", ""}, {"bash", "fish", "powershell", "zsh"}, kNoFileCompletion},
      {{"-v", "--config", "c", "e"}, {"empty"}, kNoFileCompletion},
      {{"nosuch", ""}, {}, kNoFileCompletion},
      {{"run", "fast", ""}, {}, kNoFileCompletion},
      // Option names, long and letter forms, inherited ones included.
      {{"-"}, {"--config", "--help", "-h", "--verbose", "-v"}, kNoFileCompletion},
      {{"run", "-"}, run_options, kNoFileCompletion},
      {{"run", "--"}, {"--config", "--dry-run", "--help", "--jobs", "--tag"}, kNoFileCompletion},
      {{"run", "--d"}, {"--dry-run"}, kNoFileCompletion},
      {{"run", "-j"}, {"-j"}, kNoFileCompletion},
      {{"run", "fast", "--j"}, {"--jobs"}, kNoFileCompletion},
      {{"run", "--verbose"}, {}, kNoFileCompletion},
      // Options already given are not offered again, lists excepted.
      {{"run", "--dry-run", "-j", "2", "--"}, {"--config", "--help", "--tag"}, kNoFileCompletion},
      {{"run", "-j2", "-T", "a", "--"},
       {"--config", "--dry-run", "--help", "--tag"},
       kNoFileCompletion},
      {{"run", "--jobs=2", "-hT=a", "--"}, {"--config", "--dry-run", "--tag"}, kNoFileCompletion},
      // The value of --jobs here is "--dry-run", which stays on offer.
      {{"run", "--jobs", "--dry-run", "--"},
       {"--config", "--dry-run", "--help", "--tag"},
       kNoFileCompletion},
      // After "--" every word is positional.
      {{"run", "--", "-"}, {}, kNoFileCompletion},
      // An option waiting for its value: file names for a file option, else nothing.
      {{"run", "--config", ""}, {}, kFileCompletion},
      {{"--config", ""}, {}, kFileCompletion},
      {{"run", "--config", "-"}, {}, kFileCompletion},
      {{"run", "--config=ab"}, {}, kFileCompletion},
      {{"run", "-j", ""}, {}, kNoFileCompletion},
      {{"run", "-hj", "--"}, {}, kNoFileCompletion},
      {{"run", "--jobs=4"}, {}, kNoFileCompletion},
      {{"run", "--dry-run=t"}, {}, kNoFileCompletion},
      {{"run", "-j", "4", ""}, {"fast"}, kNoFileCompletion},
      // The help command completes command paths.
      {{"help", ""}, root_names, kNoFileCompletion},
      {{"help", "c"}, {"completion"}, kNoFileCompletion},
      {{"help", "run", ""}, {"fast"}, kNoFileCompletion},
      {{"help", "completion", "f"}, {"fish"}, kNoFileCompletion},
      {{"help", "nosuch", ""}, {}, kNoFileCompletion},
      {{"help", "secret", ""}, {}, kNoFileCompletion},
      {{"help", "-"}, {"--config", "--help", "-h"}, kNoFileCompletion},
  };
  for (const Row& row : rows) {
    Program program = completionProgram();
    Completion got = Complete(*program.root, row.args);
    std::string where = ::testing::PrintToString(row.args);
    EXPECT_EQ(words(got), row.want) << where;
    EXPECT_EQ(got.directive, row.directive) << where;
  }
}

TEST(Complete, AnswerText) {
  Program program = completionProgram();
  struct Row {
    Words args;
    bool descriptions;
    std::string want;
  } rows[] = {
      {{"r"}, true, "run\tRun a target\n:2\n"},
      {{"r"}, false, "run\n:2\n"},
      {{"e"}, true, "empty\n:2\n"},  // no description, no tab
      {{"run", "-T"}, true, "-T\ttags to add\n:2\n"},
      {{"run", "--config", ""}, true, ":4\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CompletionAnswer(Complete(*program.root, row.args), row.descriptions), row.want)
        << ::testing::PrintToString(row.args);
  }
  EXPECT_EQ(CompletionAnswer({{{"a", "x"}, {"b", ""}}, kNoSpace | kNoFileCompletion}, true),
            "a\tx\nb\n:3\n");
}

}  // namespace
}  // namespace quillet::cli
