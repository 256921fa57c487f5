#include "cli/execute.h"

#include "cli/builtins.h"
#include "cli/help.h"
#include "cli/parse.h"
#include "cli/select.h"

namespace quillet::cli {
namespace {

// The report of a run that failed after selection: the error, then the usage text.
void reportRunError(Outcome& outcome, const Command& command, const base::Status& error) {
  outcome.err += ErrorLine(error.message()) + UsageText(command) + "\n";
  outcome.error = error;
}

bool selectsCompletionRequest(const Command& root, const std::vector<std::string>& words,
                              bool& with_descriptions) {
  std::vector<std::string> names = NonOptionWords(root, words);
  if (names.empty()) return false;
  with_descriptions = names.front() == kCompletionRequestName;
  return with_descriptions || names.front() == kCompletionRequestNoDescName;
}

// The program's initialisers in order, unless the command opts out; the first error stops them.
base::Status runInitialisers(const Program& program, const Command& command,
                             const OptionSet& options) {
  if (!command.run_initialisers) return base::Status::Ok();
  for (const Initialiser& init : program.initialisers) {
    if (base::Status s = init(options); !s.ok()) return s;
  }
  return base::Status::Ok();
}

Outcome runSelected(Program& program, Command& command, const std::vector<std::string>& words) {
  Outcome outcome;
  EnsureHelpOption(command);
  OptionSet options = OptionSetFor(command);
  std::vector<std::string> args = words;
  if (command.parse_options) {
    base::Result<std::vector<std::string>> parsed = ParseOptions(options, words);
    if (!parsed.ok()) {
      reportRunError(outcome, command, parsed.error());
      return outcome;
    }
    args = std::move(parsed.value());
  }
  if (options.Bool("help") || !command.action) {
    outcome.out = HelpText(command);
    return outcome;
  }
  if (base::Status s = runInitialisers(program, command, options); !s.ok()) {
    outcome.error = s;
    return outcome;
  }
  if (command.positional_rule) {
    if (base::Status s = command.positional_rule(command, args); !s.ok()) {
      reportRunError(outcome, command, s);
      return outcome;
    }
  }
  Invocation invocation{command, options, std::move(args), {}, {}};
  base::Status s = command.action(invocation);
  if (EndsQuietly(s)) {
    outcome.error = s;
    return outcome;
  }
  outcome.out = std::move(invocation.out);
  outcome.err = std::move(invocation.err);
  if (!s.ok()) reportRunError(outcome, command, s);
  return outcome;
}

}  // namespace

bool EndsQuietly(const base::Status& error) {
  return error.code() == base::StatusCode::kReported ||
         error.code() == base::StatusCode::kOutputClosed;
}

std::string ErrorLine(std::string_view message) { return "Error: " + std::string(message) + "\n"; }

Outcome Execute(Program& program, const std::vector<std::string>& words) {
  Command& root = *program.root;
  AddHelpCommand(program);
  AddCompletionCommands(program);
  if (bool with_descriptions = false; selectsCompletionRequest(root, words, with_descriptions)) {
    AddCompletionRequestCommand(program, with_descriptions);
  }

  base::Result<Selection> selection = Select(root, words);
  if (!selection.ok()) {
    Outcome outcome;
    outcome.err = ErrorLine(selection.error().message()) + "Run '" + CommandPath(root) +
                  " --help' for usage.\n";
    outcome.error = selection.error();
    return outcome;
  }
  return runSelected(program, *selection.value().command, selection.value().words);
}

}  // namespace quillet::cli
