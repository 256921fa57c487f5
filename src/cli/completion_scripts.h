// The completion scripts of bash, zsh, fish and PowerShell for a program. Each script asks
// the program's hidden request command for the candidates of the word being typed (complete.h
// describes the exchange) and hands them to the shell's own completion system.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace quillet::cli {

// The script for `shell` ("bash", "zsh", "fish", "powershell"; empty for any other) that
// completes the command named by the root's name, with or without candidate descriptions.
// A ScriptGenerator.
std::string CompletionScript(const Command& root, std::string_view shell, bool with_descriptions);

}  // namespace quillet::cli
