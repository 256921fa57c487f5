#include "cmd/root.h"

#include <gtest/gtest.h>

#include "cli/select.h"
#include "cmd/testing/recording_jobs.h"

namespace quillet::cmd {
namespace {

std::vector<std::string> optionNames(const cli::OptionSet& set) {
  std::vector<std::string> names;
  for (const cli::Option* o : set.Options()) names.push_back(o->name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BuildProgram, TreeAndOptionSets) {
  RecordingJobs jobs;
  cli::Program program = BuildProgram(jobs, base::RealSystem());
  cli::Command& root = *program.root;
  ASSERT_EQ(root.subcommands.size(), 1u);
  cli::Command& contacts = *root.subcommands[0];
  EXPECT_EQ(cli::CommandPath(contacts), "quillet contacts");

  std::vector<std::string> defined;
  for (const cli::Option& o : contacts.inherited_options) defined.push_back(o.name);
  EXPECT_EQ(defined, (std::vector<std::string>{"search", "account", "technical-contacts",
                                               "owner-contacts", "add", "remove"}));

  // The root's toggle is local: below the root, -t is --technical-contacts.
  EXPECT_EQ(optionNames(cli::OptionSetFor(root)), (std::vector<std::string>{"config", "toggle"}));
  EXPECT_EQ(optionNames(cli::OptionSetFor(contacts)),
            (std::vector<std::string>{"account", "add", "config", "owner-contacts", "remove",
                                      "search", "technical-contacts"}));
  EXPECT_EQ(cli::OptionSetFor(contacts).FindLetter(U't')->name, "technical-contacts");
}

TEST(RunCommandLine, RootOptionsOnlyShowHelp) {
  for (std::vector<std::string> words : {std::vector<std::string>{},
                                         {"--toggle"},
                                         {"-t"},
                                         {"--config", "x"},
                                         {"--help", "contacts"}}) {
    RecordingJobs jobs;
    cli::Outcome outcome = RunCommandLine(words, jobs, base::RealSystem());
    EXPECT_EQ(outcome.out.rfind("A longer description that spans multiple lines", 0), 0u);
    EXPECT_NE(outcome.out.find("\nUsage:\n  quillet [command]\n"), std::string::npos);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.error.ok());
    EXPECT_EQ(jobs.calls, std::vector<std::string>{});
  }
}

TEST(RunCommandLine, ToggleIsUnknownBelowTheRoot) {
  RecordingJobs jobs;
  cli::Outcome outcome = RunCommandLine({"contacts", "--toggle"}, jobs, base::RealSystem());
  EXPECT_EQ(outcome.error.message(), "unknown flag: --toggle");
  EXPECT_EQ(
      outcome.err.rfind("Error: unknown flag: --toggle\nUsage:\n  quillet contacts [flags]\n", 0),
      0u);
}

// The completion request on the real tree; how the shells use it is tested end to end.
TEST(RunCommandLine, CompletionRequest) {
  struct Row {
    std::vector<std::string> words;
    std::string out;
  } rows[] = {
      {{"__complete", ""},
       "completion\tgenerate the autocompletion script for the specified shell\n"
       "contacts\n"
       "help\tHelp about any command\n:2\n"},
      {{"__completeNoDesc", "co"}, "completion\ncontacts\n:2\n"},
      {{"__completeNoDesc", "contacts", "--c"}, "--config\n:2\n"},
      {{"__completeNoDesc", "contacts", "-"},
       "--account\n-a\n--add\n--config\n--help\n-h\n--owner-contacts\n-o\n--remove\n"
       "--search\n-s\n--technical-contacts\n-t\n:2\n"},
      {{"__complete", "contacts", "--config", ""}, ":4\n"},
      {{"__complete", "contacts", "-a", ""}, ":2\n"},
      {{"__complete", "-t", "--"},  // toggle is given already
       "--config\tconfig file (default is $HOME/.quillet.yaml)\n--help\thelp for quillet\n:2\n"},
      {{"__completeNoDesc", "help", ""}, "completion\ncontacts\nhelp\n:2\n"},
      {{"__completeNoDesc", "completion", ""}, "bash\nfish\npowershell\nzsh\n:2\n"},
  };
  for (const Row& row : rows) {
    RecordingJobs jobs;
    cli::Outcome outcome = RunCommandLine(row.words, jobs, base::RealSystem());
    EXPECT_EQ(outcome.out, row.out) << row.words[1];
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.error.ok());
    // A completion request never runs the action of the command it completes.
    EXPECT_EQ(jobs.calls, std::vector<std::string>{}) << row.words[1];
  }
}

TEST(RunCommandLine, CompletionScriptsForQuillet) {
  RecordingJobs jobs;
  cli::Outcome outcome = RunCommandLine({"completion", "fish"}, jobs, base::RealSystem());
  EXPECT_NE(outcome.out.find("complete -c quillet -f -a '(__quillet_complete)'"),
            std::string::npos);
  outcome = RunCommandLine({"completion", "bash", "--no-descriptions"}, jobs, base::RealSystem());
  EXPECT_NE(outcome.out.find("quillet __completeNoDesc "), std::string::npos);
}

// The exit status main returns, and what is written last: the error line of a failure,
// nothing after a failure that was told already or found no reader.
TEST(EndRun, WritesTheOutcomeAndGivesTheExitStatus) {
  RecordingJobs jobs;
  const std::string usage_error =
      RunCommandLine({"contacts", "--toggle"}, jobs, base::RealSystem()).err;
  struct Row {
    cli::Outcome outcome;
    int status;
    std::string out, err;
  } rows[] = {
      {{"help text\n", "", base::Status::Ok()}, 0, "help text\n", ""},
      {{"", usage_error, base::Status::Error("unknown flag: --toggle")},
       1,
       "",
       usage_error + "Error: unknown flag: --toggle\n"},
      {{"", "", base::Status::Error("$HOME is not defined")},
       1,
       "",
       "Error: $HOME is not defined\n"},
      {{"", "", base::Status::Error(base::StatusCode::kReported, "told")}, 1, "", ""},
      {{"", "", base::Status::Error(base::StatusCode::kOutputClosed, "closed")}, 1, "", ""},
  };
  for (const Row& row : rows) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = EndRun(row.outcome);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.out);
    EXPECT_EQ(err, row.err);
    EXPECT_EQ(status, row.status) << row.outcome.error.message();
  }
}

}  // namespace
}  // namespace quillet::cmd
