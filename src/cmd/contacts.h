// The `contacts` subcommand: its options, the contacts action that checks them and hands
// the work to one of three jobs (search, add, remove), and validateContacts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aws/attribute_value.h"
#include "base/result.h"
#include "cli/command.h"
#include "cli/option.h"
#include "contacts/update_account.h"

namespace quillet::cmd {

// The work the contacts action hands on, injected so that the checks can run against fakes.
// Each job gives its failure back; the action turns it into the fatal log line.
struct ContactsJobs {
  // Prints the accounts whose contacts contain any of the search texts.
  std::function<base::Status(const std::vector<std::string>& search_texts)> display;
  // Add or remove contacts of one account; give the new values of the written attributes.
  std::function<contacts::UpdateResult(const std::string&account_id,
                                       const std::vector<std::string>&owners,
                                       const std::vector<std::string>&technicals)>
      add, remove;
  // The readable rendering of one attribute value, as logged after an update.
  std::function<std::string(const aws::AttributeValue& value)> render;
};

// Adds `contacts` under `root` with its six options; its action is contactsAction with `jobs`.
void AddContactsCommand(cli::Command& root, ContactsJobs jobs);

// Checks the options in order and runs exactly one job. After an add or remove, logs each new
// value's rendering, ordered by attribute name. Otherwise writes the fatal log line naming the
// first failed check or the job's failure and gives it back as kReported; a job's kOutputClosed
// comes back as it is, with nothing written. Either ends the run with exit status 1.
base::Status contactsAction(const cli::OptionSet& options, const ContactsJobs& jobs);

// True when every address is valid UTF-8 without control characters and contains the
// organisation mail suffix (byte for byte, anywhere). For the first address that fails, logs
// "Contact <address> is not a <organisation> email address.", or for one that is not clean
// text "Contact "<address quoted>" is not valid UTF-8." / "... holds a control character.".
bool validateContacts(const std::vector<std::string>& contacts);

}  // namespace quillet::cmd
