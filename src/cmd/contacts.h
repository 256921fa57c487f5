// The `contacts` subcommand: its options, the contacts action that checks them and hands
// the work to one of three jobs (search, add, remove), and validateContacts.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "cli/command.h"
#include "cli/option.h"
#include "cmd/jobs.h"

namespace quillet::cmd {

// Adds `contacts` under `root` with its six options; its action is contactsAction with `jobs`,
// which must outlive the command tree.
void AddContactsCommand(cli::Command& root, ContactsJobs& jobs);

// Checks the options in order and runs exactly one job. After an add or remove, logs each new
// value's readable rendering (awsservices::RenderAttributeValue), ordered by attribute name.
// Otherwise writes the fatal log line naming the first failed check or the job's failure and gives
// it back as kReported; a job's kOutputClosed comes back as it is, with nothing written. Either
// ends the run with exit status 1.
base::Status contactsAction(const cli::OptionSet& options, ContactsJobs& jobs);

// True when every address is valid UTF-8 without control characters and contains the
// organisation mail suffix (byte for byte, anywhere). For the first address that fails, logs
// "Contact <address> is not a <organisation> email address.", or for one that is not clean
// text "Contact "<address quoted>" is not valid UTF-8." / "... holds a control character.".
bool validateContacts(const std::vector<std::string>& contacts);

}  // namespace quillet::cmd
