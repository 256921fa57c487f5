// The commands every program gets: `help`, `completion` with one subcommand per shell, and
// the hidden completion request command that the completion scripts call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/command.h"

namespace quillet::cli {

// The names the completion request command answers to: with and without descriptions.
inline constexpr std::string_view kCompletionRequestName = "__complete";
inline constexpr std::string_view kCompletionRequestNoDescName = "__completeNoDesc";

// Positional rule of commands that take no positional words: the first one is refused
// with "unknown command %q for %q" (the word, the command path).
base::Status NoPositionalWords(const Command& command, const std::vector<std::string>& args);

// Adds `help [command]` as the root's last subcommand, unless the root has one named help.
void AddHelpCommand(Program& program);

// Adds `completion` with bash, zsh, fish and powershell under the root, unless the root
// has a subcommand named completion. Each shell command writes what
// program.completion_script gives (nothing while that hook is unset).
void AddCompletionCommands(Program& program);

// Adds the hidden request command (answering to both names) under the root. Its words are
// not read as options and the program's initialisers do not run for it; its action hands
// the words to program.completion_request.
void AddCompletionRequestCommand(Program& program, bool with_descriptions);

}  // namespace quillet::cli
