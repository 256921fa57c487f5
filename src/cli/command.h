// The command model: a tree of commands, each with a use line, descriptions, an optional
// action, options and subcommands (held in the order they were added), and the Program
// that owns the tree with its initialisers and the hooks of the completion commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/option.h"

namespace quillet::cli {

struct Command;

// What an action sees of its run: the running command, its option set and the positional
// words. Texts the action leaves in `out` and `err` are written, in that order, after it
// returns; an action may also write directly.
struct Invocation {
  Command& command;
  const OptionSet& options;
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

// Runs a command. An error is reported with the command's usage text, then taken to the
// error exit; one that EndsQuietly (cli/execute.h) only ends the run with it.
using Action = std::function<base::Status(Invocation& invocation)>;

// Checks the positional words of a command before its action runs.
using PositionalRule =
    std::function<base::Status(const Command& command, const std::vector<std::string>& args)>;

// Runs before the action of any selected command that has one, unless the command sets
// run_initialisers to false. An error skips the action and goes to the error exit without
// further text.
using Initialiser = std::function<base::Status(const OptionSet& options)>;

struct Command {
  std::string use;                        // first word is the name; the rest documents arguments
  std::string short_description;          // one line, shown in the parent's command list
  std::string long_description;           // head of the command's own help text
  std::vector<std::string> aliases;       // further names the command is selected by
  Action action;                          // empty: the command only shows its help text
  PositionalRule positional_rule;         // empty: every positional word is accepted
  bool hidden = false;                    // neither listed in help nor suggested
  bool flags_in_use_line = true;          // false: the usage line gets no " [flags]"
  bool parse_options = true;              // false: every word goes to the action unread
  bool run_initialisers = true;           // false: the program's initialisers are skipped
  std::vector<Option> local_options;      // accepted by this command only
  std::vector<Option> inherited_options;  // accepted by this command and all below it

  Command* parent = nullptr;
  std::vector<std::unique_ptr<Command>> subcommands;  // in the order added
};

// Writes a completion script for the root command in the given shell ("bash", "zsh",
// "fish", "powershell"); descriptions of candidates are left out when asked.
using ScriptGenerator =
    std::function<std::string(const Command& root, std::string_view shell, bool with_descriptions)>;

// Answers the hidden completion request command: `request.args` holds the words after the
// request command's name, unread; the answer goes to `request.out` (and `request.err`).
using CompletionResponder =
    std::function<base::Status(Invocation& request, bool with_descriptions)>;

struct Program {
  std::unique_ptr<Command> root;
  std::vector<Initialiser> initialisers;   // run in this order
  ScriptGenerator completion_script;       // unset: the shell commands write nothing
  CompletionResponder completion_request;  // unset: the request command writes nothing
};

// Adds `child` as the last subcommand of `parent` and returns it.
Command& AddSubcommand(Command& parent, std::unique_ptr<Command> child);

// The first word of the use line.
std::string_view Name(const Command& command);

// The names of the command and its ancestors from the root down, separated by blanks.
std::string CommandPath(const Command& command);

// The root of the command's tree.
Command& Root(Command& command);

// The subcommand of that name or alias (exact match), or nullptr.
Command* FindSubcommand(const Command& command, std::string_view name);

// Whether help lists the command: the help command always; any other when it is not hidden
// and has an action or listed subcommands of its own.
bool IsListed(const Command& command);
bool HasListedSubcommands(const Command& command);

// Whether a mistyped name may be answered with this command: listed, and not the help command.
bool IsSuggestible(const Command& command);

// Adds the "help" option (letter h unless taken) to the command's local options, unless
// its option set already holds an option of that name.
void EnsureHelpOption(Command& command);

// The options help lists under "Flags:" (local and own inherited ones) and under
// "Global Flags:" (the ancestors' inherited ones that the command does not shadow).
std::vector<const Option*> OwnOptions(const Command& command);
std::vector<const Option*> AncestorOptions(const Command& command);

// The option set of a running command: its local options, its own inherited options and
// those of its ancestors, nearest first, with their defaults.
OptionSet OptionSetFor(const Command& command);

}  // namespace quillet::cli
