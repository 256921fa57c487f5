// Fuzz target: a command line run against a small command tree shaped like quillet's (a root
// with inherited options, a command with list, text and boolean options, a nested command
// with an alias, a hidden command and one without action). The input is cut at NUL bytes
// into words. Every run ends in an outcome; a failed one reports an "Error:" line.
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/execute.h"
#include "fuzz_input.h"

namespace {

using namespace quillet;

cli::Command& addCommand(cli::Command& parent, std::string use, bool with_action = true) {
  auto command = std::make_unique<cli::Command>();
  command->use = std::move(use);
  command->short_description = "does " + command->use;
  if (with_action) {
    command->action = [](cli::Invocation& run) {
      // Read every option back, as an action does.
      for (const cli::Option* option : run.options.Options()) {
        (void)run.options.List(option->name);
        (void)run.options.Text(option->name);
        (void)run.options.Bool(option->name);
      }
      run.out = std::to_string(run.args.size()) + " words\n";
      return base::Status::Ok();
    };
  }
  return cli::AddSubcommand(parent, std::move(command));
}

cli::Program buildProgram() {
  cli::Program program;
  program.root = std::make_unique<cli::Command>();
  cli::Command& root = *program.root;
  root.use = "app";
  root.short_description = "a small tree";
  root.inherited_options = {cli::TextOption("config", 0, "config file"),
                            cli::BooleanOption("toggle", 't', "a toggle")};
  cli::Command& contacts = addCommand(root, "contacts");
  contacts.inherited_options = {
      cli::TextListOption("search", 's', "texts"), cli::TextOption("account", 'a', "an ID"),
      cli::TextListOption("owners", 'o', "addresses", {"x", "y"}),
      cli::BooleanOption("add", 0, "add"), cli::BooleanOption("remove", 0, "remove", true)};
  cli::Command& nested = addCommand(contacts, "show [id]");
  nested.aliases = {"list", "ls"};
  nested.local_options = {cli::TextOption("format", 'f', "a format", "text")};
  addCommand(root, "secret").hidden = true;
  addCommand(root, "group", false);
  addCommand(root, "raw").parse_options = false;
  return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  if (size > 0) {
    for (std::string_view word : fuzz::SplitAt(fuzz::AsText(data, size), '\0')) {
      words.emplace_back(word);
    }
  }
  cli::Program program = buildProgram();
  cli::Outcome outcome = cli::Execute(program, words);
  if (!outcome.error.ok()) {
    fuzz::Check(outcome.err.rfind("Error: ", 0) == 0, "a failure reports an Error: line");
  }
  return 0;
}
