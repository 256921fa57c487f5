#include "cli/execute.h"

#include <gtest/gtest.h>

#include "cli/builtins.h"
#include "cli/complete.h"
#include "cli/help.h"
#include "cli/testing/test_tree.h"

namespace quillet::cli {
namespace {

// A test program that records what ran: initialisers, actions and the completion hooks.
struct Recorder {
  Program program = TestProgram();
  std::vector<std::string> events;

  Recorder() {
    program.initialisers.push_back([this](const OptionSet& options) {
      events.push_back("init config=" + options.Text("config"));
      return base::Status::Ok();
    });
    FindSubcommand(*program.root, "run")->action = [this](Invocation& inv) {
      std::string args;
      for (const auto& a : inv.args) args += " " + a;
      events.push_back("run jobs=" + inv.options.Text("jobs") + " args:" + args);
      inv.out += "ran\n";
      return base::Status::Ok();
    };
  }
  Command& command(std::vector<std::string_view> path) {
    Command* c = program.root.get();
    for (auto name : path) c = FindSubcommand(*c, name);
    return *c;
  }
};

TEST(Execute, HelpInsteadOfRunWhenAskedOrNothingToRun) {
  for (std::vector<std::string> words : {std::vector<std::string>{},
                                         {"-v"},
                                         {"--help", "run"},
                                         {"run", "--help"},
                                         {"run", "-h", "x"},
                                         {"group"}}) {
    Recorder r;
    Outcome got = Execute(r.program, words);
    Command& shown =
        words.size() > 1 && words[0] == "run"
            ? r.command({"run"})
            : (words == std::vector<std::string>{"group"} ? r.command({"group"}) : *r.program.root);
    EXPECT_EQ(got.out, HelpText(shown));
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(got.error.ok());
    EXPECT_TRUE(r.events.empty()) << "initialisers run only before an action";
  }
}

TEST(Execute, InitialisersThenAction) {
  Recorder r;
  Outcome got = Execute(r.program, {"--config", "c.yaml", "run", "x", "-j", "8", "--", "-y"});
  EXPECT_EQ(r.events, (std::vector<std::string>{"init config=c.yaml", "run jobs=8 args: x -y"}));
  EXPECT_EQ(got.out, "ran\n");
  EXPECT_TRUE(got.error.ok());
}

TEST(Execute, SelectionFailureIsReportedWithoutUsage) {
  Recorder r;
  Outcome got = Execute(r.program, {"rnu"});
  const std::string message = "unknown command \"rnu\" for \"app\"\n\nDid you mean this?\n\trun\n";
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error: " + message + "\nRun 'app --help' for usage.\n");
  EXPECT_EQ(got.error.message(), message);
}

TEST(Execute, ParseErrorIsReportedWithUsage) {
  Recorder r;
  Outcome got = Execute(r.program, {"run", "--verbose"});  // a local option of the root
  Command& run = r.command({"run"});
  EXPECT_EQ(got.err, "Error: unknown flag: --verbose\n" + UsageText(run) + "\n");
  EXPECT_EQ(got.error.message(), "unknown flag: --verbose");
  EXPECT_TRUE(r.events.empty());
}

TEST(Execute, InitialiserErrorEndsTheRunAlone) {
  Recorder r;
  r.program.initialisers.push_back([](const OptionSet&) { return base::Status::Error("no home"); });
  Outcome got = Execute(r.program, {"run"});
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.error.message(), "no home");
  EXPECT_EQ(r.events, std::vector<std::string>{"init config="});
}

TEST(Execute, ActionErrorIsReportedWithUsage) {
  Recorder r;
  r.command({"zeta-long-name"}).action = [](Invocation& inv) {
    inv.out += "partial\n";
    return base::Status::Error("it failed");
  };
  Outcome got = Execute(r.program, {"zeta-long-name"});
  EXPECT_EQ(got.out, "partial\n");
  EXPECT_EQ(got.err, "Error: it failed\n" + UsageText(r.command({"zeta-long-name"})) + "\n");
}

TEST(Execute, BuiltinsAreAddedAfterTheProgramsCommands) {
  Recorder r;
  (void)Execute(r.program, {});
  std::vector<std::string> names;
  for (const auto& c : r.program.root->subcommands) names.emplace_back(Name(*c));
  EXPECT_EQ(names, (std::vector<std::string>{"run", "zeta-long-name", "empty", "secret", "group",
                                             "help", "completion"}));
  std::vector<std::string> shells;
  for (const auto& c : r.command({"completion"}).subcommands) shells.emplace_back(Name(*c));
  EXPECT_EQ(shells, (std::vector<std::string>{"bash", "zsh", "fish", "powershell"}));
}

TEST(Execute, HelpCommand) {
  Recorder r;
  Outcome got = Execute(r.program, {"help", "run", "fast"});
  Command& fast = r.command({"run", "fast"});
  EXPECT_EQ(got.out, HelpText(fast));
  EXPECT_NE(got.out.find("-h, --help   help for fast"), std::string::npos);
  EXPECT_EQ(r.events, std::vector<std::string>{"init config="});

  Recorder none;
  got = Execute(none.program, {"help"});
  EXPECT_EQ(got.out, HelpText(*none.program.root));
  EXPECT_NE(got.out.find("-h, --help"), std::string::npos);
}

TEST(Execute, HelpCommandUnknownTopic) {
  Recorder r;
  Outcome got = Execute(r.program, {"help", "nosuch", "words"});
  EXPECT_EQ(got.out, "");
  // The root's usage text as its help shows it, with the help option's line.
  EXPECT_EQ(got.err, "Unknown help topic [`nosuch` `words`]\n" + UsageText(*r.program.root));
  EXPECT_NE(got.err.find("-h, --help "), std::string::npos);
  EXPECT_TRUE(got.error.ok());
}

TEST(Execute, CompletionScriptsComeFromTheHook) {
  Recorder unset;
  Outcome got = Execute(unset.program, {"completion", "bash"});
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.error.ok());

  Recorder r;
  r.program.completion_script = [](const Command& root, std::string_view shell, bool desc) {
    return std::string(Name(root)) + "/" + std::string(shell) + (desc ? "/desc" : "/plain");
  };
  EXPECT_EQ(Execute(r.program, {"completion", "zsh"}).out, "app/zsh/desc");
  Recorder r2;
  r2.program.completion_script = r.program.completion_script;
  EXPECT_EQ(Execute(r2.program, {"completion", "fish", "--no-descriptions"}).out, "app/fish/plain");
}

TEST(Execute, CompletionShellRefusesPositionalWords) {
  Recorder r;
  Outcome got = Execute(r.program, {"completion", "bash", "extra"});
  const std::string message = "unknown command \"extra\" for \"app completion bash\"";
  EXPECT_EQ(got.err,
            "Error: " + message + "\n" + UsageText(r.command({"completion", "bash"})) + "\n");
  EXPECT_EQ(got.error.message(), message);
  EXPECT_EQ(UsageText(r.command({"completion", "bash"})),
            "Usage:\n"
            "  app completion bash\n"
            "\n"
            "Flags:\n"
            "  -h, --help              help for bash\n"
            "      --no-descriptions   disable completion descriptions\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n");
}

TEST(Execute, CompletionRequestCommandOnlyWhenSelected) {
  struct Row {
    std::vector<std::string> words;
    std::string want;
  } rows[] = {
      {{"__complete", "run", "--j"}, "desc: run --j"},
      {{"__completeNoDesc", "run", "-h"}, "plain: run -h"},
      {{"--config", "x", "__complete", "--help"}, "desc: --config x --help"},
  };
  for (const Row& row : rows) {
    Recorder r;
    r.program.completion_request = [](Invocation& request, bool desc) {
      std::string out = desc ? "desc:" : "plain:";
      for (const auto& w : request.args) out += " " + w;
      request.out += out;
      return base::Status::Ok();
    };
    Outcome got = Execute(r.program, row.words);
    EXPECT_EQ(got.out, row.want);
    EXPECT_EQ(HelpText(*r.program.root).find("__complete"), std::string::npos);
  }

  Recorder r;
  Outcome got = Execute(r.program, {"help", "__complete"});
  EXPECT_EQ(got.err.rfind("Unknown help topic [`__complete`]\n", 0), 0u);
  EXPECT_EQ(FindSubcommand(*r.program.root, "__complete"), nullptr);
}

TEST(Execute, CompletionRequestSkipsTheInitialisers) {
  Recorder r;
  r.program.completion_request = AnswerCompletionRequest;
  Outcome got = Execute(r.program, {"__complete", "--config", "c.yaml", "r"});
  EXPECT_EQ(got.out, "run\tRun a target\n:2\n");
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(got.error.ok());
  EXPECT_TRUE(r.events.empty()) << r.events.front();

  // Any command may opt out; the others still run them.
  Recorder opted;
  opted.command({"run"}).run_initialisers = false;
  EXPECT_TRUE(Execute(opted.program, {"run"}).error.ok());
  EXPECT_TRUE(Execute(opted.program, {"zeta-long-name"}).error.ok());
  EXPECT_EQ(opted.events, (std::vector<std::string>{"run jobs=4 args:", "init config="}));
}

}  // namespace
}  // namespace quillet::cli
