#include "cli/help.h"

#include <gtest/gtest.h>

#include "cli/testing/test_tree.h"

namespace quillet::cli {
namespace {

Command& sub(Command& parent, std::string_view name) { return *FindSubcommand(parent, name); }

TEST(OptionLines, AlignedSortedWithDefaults) {
  std::vector<Option> options = {
      TextListOption("zones", 'z', "zones to use", {"a", "b"}),
      BooleanOption("all", 0, "everything", true),
      TextOption("name", 'n', "the name\nsecond line", "x y"),
      BooleanOption("quiet", 'q', "say less"),
  };
  std::vector<const Option*> pointers;
  for (const Option& o : options) pointers.push_back(&o);
  EXPECT_EQ(OptionLines(pointers),
            "      --all             everything (default true)\n"
            "  -n, --name string     the name\n"
            "                        second line (default \"x y\")\n"
            "  -q, --quiet           say less\n"
            "  -z, --zones strings   zones to use (default [a,b])\n");
}

TEST(UsageText, RootWithListedSubcommands) {
  Program program = TestProgram();
  Command& root = *program.root;
  EnsureHelpOption(root);
  // "empty" keeps its padded name column; "secret" (hidden) and "group" (nothing to run)
  // are not listed; the column is as wide as the longest name.
  EXPECT_EQ(UsageText(root),
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  empty          \n"
            "  run            Run a target\n"
            "  zeta-long-name Z\n"
            "\n"
            "Flags:\n"
            "      --config string   config file\n"
            "  -h, --help            help for app\n"
            "  -v, --verbose         be loud\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
}

TEST(UsageText, SubcommandWithActionAndGlobalFlags) {
  Program program = TestProgram();
  Command& run = sub(*program.root, "run");
  EnsureHelpOption(run);
  EXPECT_EQ(UsageText(run),
            "Usage:\n"
            "  app run [target] [flags]\n"
            "  app run [command]\n"
            "\n"
            "Available Commands:\n"
            "  fast        Run fast\n"
            "\n"
            "Flags:\n"
            "      --dry-run       do not run\n"
            "  -h, --help          help for run\n"
            "  -j, --jobs string   parallel jobs (default \"4\")\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n"
            "\n"
            "Use \"app run [command] --help\" for more information about a command.\n");
  Command& fast = sub(run, "fast");
  EnsureHelpOption(fast);
  EXPECT_EQ(UsageText(fast),
            "Usage:\n"
            "  app run fast [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for fast\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n"
            "  -j, --jobs string     parallel jobs (default \"4\")\n");
}

TEST(UsageText, UseLineFlagsAndTrailingWhiteSpace) {
  struct Case {
    std::string use;
    bool flags_in_use_line;
    std::vector<Option> options;
    std::string want;
  } cases[] = {
      // The empty help text leaves only blanks after the option, which end the section.
      {"tool [flags] [file]",
       true,
       {BooleanOption("blank", 'b', "")},
       "Usage:\n  tool [flags] [file]\n\nFlags:\n  -b, --blank\n"},
      {"tool", true, {}, "Usage:\n  tool\n"},
      {"tool",
       true,
       {BooleanOption("x", 0, "x")},
       "Usage:\n  tool [flags]\n\nFlags:\n      --x   x\n"},
      {"tool", false, {BooleanOption("x", 0, "x")}, "Usage:\n  tool\n\nFlags:\n      --x   x\n"},
  };
  for (const auto& c : cases) {
    Command root;
    root.use = c.use;
    root.flags_in_use_line = c.flags_in_use_line;
    root.local_options = c.options;
    root.action = [](Invocation&) { return base::Status::Ok(); };
    EXPECT_EQ(UsageText(root), c.want) << c.use;
  }
}

TEST(HelpText, DescriptionThenUsage) {
  Program program = TestProgram();
  Command& root = *program.root;
  EXPECT_EQ(HelpText(root), "App does things.\n\n" + UsageText(root));
  Command& run = sub(root, "run");
  EXPECT_EQ(HelpText(run), "Run a target\n\n" + UsageText(run));  // short stands in for long
  Command& empty = sub(root, "empty");
  EXPECT_EQ(HelpText(empty), UsageText(empty));
  EXPECT_EQ(HelpText(sub(root, "group")), "Nothing to run\n\n");  // no action, no subcommands
}

}  // namespace
}  // namespace quillet::cli
