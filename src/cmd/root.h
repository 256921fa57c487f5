// The root command `quillet`, the registration of the command tree, and Execute, which runs
// the process's command line and gives the exit status that main returns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/system.h"
#include "cli/command.h"
#include "cli/execute.h"
#include "cmd/contacts.h"

namespace quillet::cmd {

// The program's command tree: `quillet` with `contacts` (whose action uses `jobs`), the
// initialisers, and the root's `config` and `toggle` options, registered in that order.
// `jobs` must outlive the program. The configuration file is looked for and read through
// `system`.
cli::Program BuildProgram(ContactsJobs& jobs, std::shared_ptr<base::System> system);

// Runs the words (the arguments without the program name) against a fresh command tree.
// Only the contacts action writes directly (its log lines, the report); the rest is left in
// the outcome for EndRun.
cli::Outcome RunCommandLine(const std::vector<std::string>& words, ContactsJobs& jobs,
                            std::shared_ptr<base::System> system);

// Writes a run's outcome: its standard output, then (unless that met a closed pipe) its
// standard error and, for a failure that does not end quietly, "Error: <message>\n". Gives
// the exit status: 0 for a run without error, 1 otherwise.
int EndRun(const cli::Outcome& outcome);

// Runs the process's command line (after the start-up guard) over `system` and gives its exit
// status, for main to return.
int Execute(int argc, const char* const argv[], std::shared_ptr<base::System> system);

}  // namespace quillet::cmd
