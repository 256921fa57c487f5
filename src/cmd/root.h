// The root command `quillet`, the registration of the command tree, and Execute, which runs
// the process's command line and ends the process with its exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/execute.h"
#include "cmd/contacts.h"

namespace quillet::cmd {

// The program's command tree: `quillet` with `contacts` (whose action uses `jobs`), the
// initialisers, and the root's `config` and `toggle` options, registered in that order.
cli::Program BuildProgram(ContactsJobs jobs);

// Runs the words (the arguments without the program name) against a fresh command tree.
// The contacts action may end the process itself with a fatal log line.
cli::Outcome RunCommandLine(const std::vector<std::string>& words, ContactsJobs jobs);

// Runs the process's command line; returns when the run succeeded (exit status 0), and
// otherwise ends the process through ErrorExit.
void Execute(int argc, const char* const argv[]);

// Writes "Error: <message>\n" to standard error and ends the process with status 1.
[[noreturn]] void ErrorExit(std::string_view message);

}  // namespace quillet::cmd
